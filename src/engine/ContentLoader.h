#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/ComponentRegistry.h"
#include "engine/Layers.h"
#include "engine/Math.h"

namespace quillet {

class Machine;
class Scene;
class GameObject;
class Transform;

/// Templates ("prefabs"), scenes and pictures from the content folders, and the objects built from
/// them. A template is JSON: {name, layer, tag, active, position, rotation, scale, components:
/// [{type, field: value...}], children: [...]}; a child {"prefab": "Weapons/Rifle", ...} places
/// another template, with its own top-level values and "overrides": {"Type" or "Path:Type": {...}}.
class ContentLoader {
public:
    ContentLoader(Machine& machine, std::vector<std::filesystem::path> roots);

    ComponentRegistry& registry() { return registry_; }
    Layers& layers() { return layers_; }
    const Layers& layers() const { return layers_; }
    const std::vector<std::filesystem::path>& roots() const { return roots_; }

    /// A file below one of the content roots (first root that has it).
    std::optional<std::filesystem::path> FindFile(const std::string& relative) const;
    /// Parses a JSON file of the content; on failure, none, with the file named in `error`.
    std::optional<nlohmann::json> ReadJson(const std::string& relative, std::string& error) const;

    /// A template made in code (tests, generated content); it wins over a file of the same name.
    void AddTemplate(const std::string& name, nlohmann::json desc);
    bool HasTemplate(const std::string& name);
    /// The template's JSON (from templates/<name>.json), cached; null with `error` when missing.
    const nlohmann::json* Template(const std::string& name, std::string* error = nullptr);

    /// Builds a template at a world pose. The objects are awake when it returns. On any error the
    /// partial object is removed, the error (file and JSON path) logged, and null returned.
    GameObject* Instantiate(const std::string& name, const Vec3& position, const Quat& rotation,
                            Transform* parent = nullptr, Scene* scene = nullptr);
    /// Builds objects from a description that is not a named template.
    GameObject* InstantiateDescription(const nlohmann::json& desc, const std::string& source,
                                       Transform* parent = nullptr, Scene* scene = nullptr);
    /// Builds scenes/<name>.json ({"objects": [...]}) into the scene; false (logged) on failure.
    bool BuildScene(const std::string& name, Scene& scene);

    /// A picture by path ("Thumbs/thumb_007_01" → pictures/Thumbs/thumb_007_01.png), or none with
    /// one warning per missing name.
    std::optional<std::filesystem::path> Picture(const std::string& name);

    const std::string& lastError() const { return lastError_; }

private:
    struct Build;
    GameObject* BuildObject(Build& b, const nlohmann::json& desc, const std::string& path,
                            Transform* parent, int depth);
    bool ApplyObjectValues(Build& b, GameObject& o, const nlohmann::json& desc,
                           const std::string& path);
    bool ApplyOverrides(Build& b, GameObject& root, const nlohmann::json& overrides,
                        const std::string& path);
    GameObject* BuildRoot(const nlohmann::json& desc, const std::string& source, Transform* parent,
                          Scene* scene);
    bool Fail(Build& b, const std::string& path, const std::string& reason);

    Machine& machine_;
    std::vector<std::filesystem::path> roots_;
    ComponentRegistry registry_;
    Layers layers_;
    std::map<std::string, nlohmann::json> templates_;
    std::set<std::string> missingPictures_;
    std::string lastError_;
};

}  // namespace quillet
