#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillet {

class GameObject;
class Machine;
class Transform;

/// A widget tree described in content/ui/<name>.json, read once and built as often as asked (a
/// canvas once, a kill-feed line per kill).
class HudTemplate {
public:
    explicit HudTemplate(std::string name = {}) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    void setName(std::string name);

    /// Builds the tree under the parent (in the parent's scene); null, with the reason logged
    /// once, when the file is missing or malformed.
    GameObject* Build(Machine& machine, Transform* parent);
    /// Builds `count` rows of a ranked list under `list`, `spacing` apart: named "Row 1"...,
    /// their "Rank" text numbered, hidden until filled. Stops early when a row cannot be built.
    std::vector<GameObject*> BuildRankedRows(Machine& machine, GameObject* list, int count,
                                             float spacing);

private:
    std::string name_;
    std::optional<nlohmann::json> desc_;
    bool failed_ = false;
};

}  // namespace quillet
