// Reads arbitrary bytes as a template file and builds it into a machine's scene, as the content
// loader does for templates/<name>.json. Templates may place the shipped ones ("prefab"). A
// template that does not build leaves no object behind and says why; one that builds is destroyed
// again and the machine steps on.
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "engine/ContentLoader.h"
#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/SceneManager.h"

namespace {

quillet::Machine& FuzzMachine() {
    // One machine for the whole run: building one per input would take most of the time.
    static std::unique_ptr<quillet::Machine> machine = [] {
        quillet::MachineConfig config;
        config.contentRoots = {std::string(QUILLET_SOURCE_DIR) + "/content"};
        config.logLevel = quillet::LogLevel::Error;
        auto m = std::make_unique<quillet::Machine>(std::move(config));
        m->log().setSink({});
        return m;
    }();
    return *machine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto desc = nlohmann::json::parse(data, data + size, nullptr, false);
    if (desc.is_discarded()) return 0;
    quillet::Machine& m = FuzzMachine();
    const size_t before = m.scenes().objectCount();
    quillet::GameObject* built = m.content().InstantiateDescription(desc, "templates/Fuzz.json");
    if (built == nullptr) {
        if (m.content().lastError().empty()) __builtin_trap();
        if (m.scenes().objectCount() != before) __builtin_trap();
        return 0;
    }
    m.Destroy(*built);
    m.Step(1.0 / 60);
    if (m.scenes().objectCount() != before) __builtin_trap();
    return 0;
}
