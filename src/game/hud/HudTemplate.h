#pragma once

#include <optional>
#include <string>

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

private:
    std::string name_;
    std::optional<nlohmann::json> desc_;
    bool failed_ = false;
};

}  // namespace quillet
