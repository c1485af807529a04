#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "../EngineTestSupport.h"
#include "engine/Machine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Widget.h"

namespace quillet::test {

/// A quiet machine with a small helper to build widget trees from template JSON.
struct UiWorld {
    Machine m{FixtureConfig()};
    UiWorld() { Quiet(m); }

    GameObject& Build(const std::string& name, nlohmann::json desc) {
        desc["name"] = name;
        m.content().AddTemplate(name, desc);
        GameObject* o = m.Instantiate(name);
        if (!o) throw std::runtime_error("template " + name + " did not build");
        return *o;
    }
};

}  // namespace quillet::test
