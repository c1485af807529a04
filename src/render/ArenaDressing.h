#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "render/DrawList.h"
#include "render/Materials.h"

namespace quillet::render {

/// Dresses a map from content/render/dressing/<scene>.json: pits dug below the floor with a
/// hazard rim and walls that fall into darkness, ground beyond the arena, water, a fence and
/// rocks. The solids are made once per map and added to every frame while the map is loaded.
class ArenaDressing final : public DrawCollector {
public:
    void Collect(Machine& machine, double realTime, DrawList& out) override;

    /// The solids of one map's dressing; false with the reason on malformed data.
    static bool Build(const nlohmann::json& j, const MaterialTable& materials,
                      std::vector<DrawItem>& out, std::string* error);

private:
    MaterialTable materials_;
    /// By scene name; empty for a scene without (or with broken) dressing.
    std::unordered_map<std::string, std::vector<DrawItem>> maps_;
};

}  // namespace quillet::render
