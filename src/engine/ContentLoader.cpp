/*
 * Turns JSON from the content folders into game objects. Named templates, loose descriptions and
 * scenes all go through BuildObject, which makes an object, then its components, then its children
 * by recursion, and handles a "prefab" entry as a nested build of another template. References
 * between objects are collected on the way and resolved against the template's root once all its
 * objects exist. A Build record carries the objects made and the first error, so that a failed
 * build can be removed and reported with its file and JSON path.
 */
#include "engine/ContentLoader.h"

#include <fstream>
#include <sstream>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Machine.h"

namespace quillet {

namespace {
constexpr int kMaxNesting = 16;  // templates placing templates; deeper means a cycle
}

// State of one build: one template, description or scene entry. It is filled as an aggregate in
// this field order, so a new or moved field means changing each place that makes one. A placed
// template gets its own Build, which keeps its error source and its references apart from those of
// the build around it.
struct ContentLoader::Build {
    std::string source;
    Scene* scene;
    std::string error;
    std::vector<GameObject*> made;
    // References of this template's fields, resolved against its root once it is whole.
    std::vector<std::function<bool(FieldContext&)>> deferred;

    bool ResolveReferences(ContentLoader& loader, Machine& machine, GameObject& root) {
        for (auto& d : deferred) {
            // Each reference gets a fresh context, so the error reported is the one set by the
            // reference that failed.
            FieldContext ctx{machine, root, root, {}, {}};
            if (!d(ctx)) return loader.Fail(*this, "", ctx.error);
        }
        deferred.clear();
        return true;
    }
};

ContentLoader::ContentLoader(Machine& machine, std::vector<std::filesystem::path> roots)
    : machine_(machine), roots_(std::move(roots)) {
    std::string error;
    // The layer file is optional: without it nothing is logged. One that cannot be parsed or
    // loaded is logged, and construction goes on.
    if (FindFile("layers.json")) {
        if (auto j = ReadJson("layers.json", error)) {
            if (!layers_.Load(*j, error))
                machine_.log().Errorf("ContentLoader.Layers: layers.json: {}", error);
        } else {
            machine_.log().Error("ContentLoader.Layers: " + error);
        }
    }
}

std::optional<std::filesystem::path> ContentLoader::FindFile(const std::string& relative) const {
    std::filesystem::path rel(relative);
    // Content names never climb out of their folder.
    if (rel.is_absolute()) return std::nullopt;
    // Whole path parts are compared, so "a/../b" is refused although it would stay inside, while a
    // name such as "a..b" is accepted.
    for (auto& part : rel)
        if (part == "..") return std::nullopt;
    for (auto& root : roots_) {
        std::error_code ec;
        auto p = root / rel;
        // Roots are tried in order, so a file in an earlier root hides one of the same name in a
        // later root. The error code overload keeps an unreadable path from throwing; it just
        // counts as not found.
        if (std::filesystem::is_regular_file(p, ec)) return p;
    }
    return std::nullopt;
}

std::optional<nlohmann::json> ContentLoader::ReadJson(const std::string& relative,
                                                      std::string& error) const {
    auto path = FindFile(relative);
    if (!path) {
        error = relative + ": no such content file";
        return std::nullopt;
    }
    std::ifstream in(*path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    try {
        // The parser reports bad JSON by throwing; the catch turns that into the error text, so
        // callers need to check only the result.
        return nlohmann::json::parse(text.str());
    } catch (const nlohmann::json::exception& e) {
        error = path->string() + ": " + e.what();
        return std::nullopt;
    }
}

void ContentLoader::AddTemplate(const std::string& name, nlohmann::json desc) {
    templates_[name] = std::move(desc);
}

bool ContentLoader::HasTemplate(const std::string& name) {
    // This may read and cache the file. A template that exists but is malformed counts as absent.
    return Template(name) != nullptr;
}

const nlohmann::json* ContentLoader::Template(const std::string& name, std::string* error) {
    // The cache is asked first, which is what lets a template added in code win over a file.
    if (auto it = templates_.find(name); it != templates_.end()) return &it->second;
    std::string err;
    auto j = ReadJson("templates/" + name + ".json", err);
    if (!j) {
        if (error) *error = err;
        return nullptr;
    }
    if (!j->is_object()) {
        if (error) *error = "templates/" + name + ".json: expected an object";
        return nullptr;
    }
    // Only a valid object is cached. A missing or broken file is read again on the next request,
    // so it can be corrected while the program runs. The pointer refers to the cache entry, whose
    // content a later AddTemplate of the same name replaces.
    return &(templates_[name] = std::move(*j));
}

bool ContentLoader::Fail(Build& b, const std::string& path, const std::string& reason) {
    // The first error is kept, since it is the closest to the cause; later ones are dropped. An
    // empty path is shown as "/", so a bad root reads "templates/A.json: /: expected an object".
    // The constant false lets callers fail and return in one statement.
    if (b.error.empty()) b.error = b.source + ": " + (path.empty() ? "/" : path) + ": " + reason;
    return false;
}

GameObject* ContentLoader::Instantiate(const std::string& name, const Vec3& position,
                                       const Quat& rotation, Transform* parent, Scene* scene) {
    std::string error;
    const nlohmann::json* desc = Template(name, &error);
    if (!desc) {
        lastError_ = error;
        machine_.log().Errorf("ContentLoader.Instantiate: {}", error);
        return nullptr;
    }
    nlohmann::json copy = *desc;  // a build may load more templates and move the cache
    // From here to EndConstruction there is no early return: the two calls must stay paired when
    // the build fails too.
    machine_.scenes().BeginConstruction();
    GameObject* o = BuildRoot(copy, "templates/" + name + ".json", parent, scene);
    if (o) {
        // The template's own name is the fallback when its JSON gives none or an empty one.
        if (o->name().empty() || !copy.contains("name")) o->setName(name);
        // The caller's pose replaces any "position" and "rotation" at the template's top level;
        // its "scale" stays in effect.
        o->transform().SetPositionAndRotation(position, rotation);
    }
    machine_.scenes().EndConstruction();
    return o;
}

GameObject* ContentLoader::InstantiateDescription(const nlohmann::json& desc,
                                                  const std::string& source, Transform* parent,
                                                  Scene* scene) {
    // No pose is passed in here, so the description's own position and rotation stay in effect.
    machine_.scenes().BeginConstruction();
    GameObject* o = BuildRoot(desc, source, parent, scene);
    machine_.scenes().EndConstruction();
    return o;
}

GameObject* ContentLoader::BuildRoot(const nlohmann::json& desc, const std::string& source,
                                     Transform* parent, Scene* scene) {
    Build b{source, scene, {}, {}, {}};
    GameObject* o = BuildObject(b, desc, "", parent, 0);
    // References come last, when every child they may point to has been built. One that does not
    // resolve fails the whole build.
    if (o && !b.ResolveReferences(*this, machine_, *o)) o = nullptr;
    if (!o) {
        // Everything a build makes hangs under the first object it made.
        if (!b.made.empty()) machine_.scenes().DestroyImmediate(*b.made.front());
        lastError_ = b.error;
        machine_.log().Errorf("ContentLoader.Build: {}", b.error);
        return nullptr;
    }
    return o;
}

// Applies the values that both a new object and a placed template accept. Absent keys leave the
// object as it is, so a placed template keeps its own value for whatever the placing entry does
// not mention.
bool ContentLoader::ApplyObjectValues(Build& b, GameObject& o, const nlohmann::json& desc,
                                      const std::string& path) {
    FieldContext ctx{machine_, o, o, {}, {}};
    if (auto n = desc.find("name"); n != desc.end()) {
        if (!n->is_string()) return Fail(b, path + "/name", "expected a text");
        o.setName(n->get<std::string>());
    }
    if (auto t = desc.find("tag"); t != desc.end()) {
        if (!t->is_string()) return Fail(b, path + "/tag", "expected a text");
        o.setTag(t->get<std::string>());
    }
    if (auto l = desc.find("layer"); l != desc.end()) {
        // Stays -1 for a value that is neither text nor integer, so the range check below refuses
        // that as well as a number outside 0 to kCount - 1.
        int layer = -1;
        if (l->is_string())
            layer = layers_.NameToLayer(l->get<std::string>());
        else if (l->is_number_integer())
            layer = l->get<int>();
        if (layer < 0 || layer >= Layers::kCount) return Fail(b, path + "/layer", "unknown layer");
        o.setLayer(layer);
    }
    Vec3 v;
    Quat q;
    if (auto p = desc.find("position"); p != desc.end()) {
        if (!FieldReader<Vec3>::Read(*p, v, ctx)) return Fail(b, path + "/position", ctx.error);
        o.transform().setLocalPosition(v);
    }
    if (auto r = desc.find("rotation"); r != desc.end()) {
        if (!FieldReader<Quat>::Read(*r, q, ctx)) return Fail(b, path + "/rotation", ctx.error);
        o.transform().setLocalRotation(q);
    }
    if (auto s = desc.find("scale"); s != desc.end()) {
        // Scale alone may also be a single number instead of a vector.
        if (s->is_number())
            v = Vec3(s->get<float>());
        else if (!FieldReader<Vec3>::Read(*s, v, ctx))
            return Fail(b, path + "/scale", ctx.error);
        o.transform().setLocalScale(v);
    }
    return true;
}

GameObject* ContentLoader::BuildObject(Build& b, const nlohmann::json& desc,
                                       const std::string& path, Transform* parent, int depth) {
    // The depth grows by one for each level of children as well as for each placed template. The
    // root has depth 0, so depth 16 is still built and 17 fails, which ends a template that places
    // itself.
    if (depth > kMaxNesting) {
        Fail(b, path, "templates nest too deep (a template that places itself?)");
        return nullptr;
    }
    if (!desc.is_object()) {
        Fail(b, path, "expected an object");
        return nullptr;
    }
    GameObject* o = nullptr;

    if (auto pf = desc.find("prefab"); pf != desc.end()) {
        if (!pf->is_string()) {
            Fail(b, path + "/prefab", "expected a template name");
            return nullptr;
        }
        std::string error;
        const nlohmann::json* inner = Template(pf->get<std::string>(), &error);
        if (!inner) {
            Fail(b, path + "/prefab", error);
            return nullptr;
        }
        nlohmann::json copy = *inner;
        // The inner build names its own file in errors. A bad type inside B, placed by the first
        // object of scene A, reads "scenes/A.json: /objects/0/prefab: templates/B.json:
        // /components/0/type: unknown component type ...".
        Build nested{"templates/" + pf->get<std::string>() + ".json", b.scene, {}, {}, {}};
        o = BuildObject(nested, copy, "", parent, depth + 1);
        // The inner template's references are resolved against its own root, before the placing
        // entry changes names or fields.
        if (o && !nested.ResolveReferences(*this, machine_, *o)) o = nullptr;
        // The objects are handed over before the failure check, so that the outer build can also
        // remove what a failed inner build left behind.
        b.made.insert(b.made.end(), nested.made.begin(), nested.made.end());
        if (!o) {
            Fail(b, path + "/prefab", nested.error);
            return nullptr;
        }
        // This comes before ApplyObjectValues so that a "name" in the placing entry wins over the
        // template's name.
        if (!copy.contains("name")) o->setName(pf->get<std::string>());
        if (!ApplyObjectValues(b, *o, desc, path)) return nullptr;
        if (auto ov = desc.find("overrides"); ov != desc.end())
            if (!ApplyOverrides(b, *o, *ov, path + "/overrides")) return nullptr;
    } else {
        // An explicit scene comes first, then the parent's scene; with neither, null is passed on.
        o = &machine_.scenes().CreateObject("GameObject", b.scene  ? b.scene
                                                          : parent ? parent->gameObject().scene()
                                                                   : nullptr);
        // Recorded at once, since any later step may fail and BuildRoot and BuildScene destroy the
        // first recorded object to clean up.
        b.made.push_back(o);
        // The parent is set before the values are applied, so position, rotation and scale are set
        // as local values under it.
        if (parent) o->transform().SetParent(parent, false);
        if (!ApplyObjectValues(b, *o, desc, path)) return nullptr;

        if (auto comps = desc.find("components"); comps != desc.end()) {
            if (!comps->is_array()) {
                Fail(b, path + "/components", "expected a list");
                return nullptr;
            }
            for (size_t i = 0; i < comps->size(); ++i) {
                const auto& cd = (*comps)[i];
                std::string cpath = path + "/components/" + std::to_string(i);
                if (!cd.is_object() || !cd.contains("type") || !cd["type"].is_string()) {
                    Fail(b, cpath, "expected an object with a \"type\"");
                    return nullptr;
                }
                std::string type = cd["type"].get<std::string>();
                auto comp = registry_.Create(type);
                if (!comp) {
                    Fail(b, cpath + "/type", "unknown component type \"" + type + "\"");
                    return nullptr;
                }
                if (auto en = cd.find("enabled"); en != cd.end()) {
                    if (!en->is_boolean()) {
                        Fail(b, cpath + "/enabled", "expected true or false");
                        return nullptr;
                    }
                    // Set before the component is attached, so AddComponent already gets it in its
                    // final enabled state.
                    comp->setEnabled(en->get<bool>());
                }
                Component& c = o->AddComponent(std::move(comp));
                FieldContext ctx{machine_, *o, *o, {}, {}};
                std::vector<std::string> unknown;
                if (!registry_.Configure(type, c, cd, ctx, &unknown)) {
                    // The type and the object shape were checked above, so a failure here concerns
                    // a field and reads "<field>: <reason>". For component 0, "speed: expected a
                    // number" is split into the path ".../components/0/speed" and the reason
                    // "expected a number"; the 2 skips the colon and the space.
                    Fail(b, cpath + "/" + ctx.error.substr(0, ctx.error.find(':')),
                         ctx.error.substr(ctx.error.find(':') + 2));
                    return nullptr;
                }
                for (auto& u : unknown)
                    machine_.log().Warningf(
                        "ContentLoader.Build: {}: {}/{}: {} has no field \"{}\"", b.source, cpath,
                        u, type, u);
                // Kept for later, because the objects referred to may be children or siblings that
                // are not built yet.
                for (auto& d : ctx.deferred) b.deferred.push_back(std::move(d));
            }
        }
        if (auto kids = desc.find("children"); kids != desc.end()) {
            if (!kids->is_array()) {
                Fail(b, path + "/children", "expected a list");
                return nullptr;
            }
            for (size_t i = 0; i < kids->size(); ++i)
                if (!BuildObject(b, (*kids)[i], path + "/children/" + std::to_string(i),
                                 &o->transform(), depth + 1))
                    return nullptr;
        }
    }
    // Applied last, after the components and children are in place. For a placed template, the
    // "active" of the placing entry therefore overrides the template's own.
    if (auto a = desc.find("active"); a != desc.end()) {
        if (!a->is_boolean()) {
            Fail(b, path + "/active", "expected true or false");
            return nullptr;
        }
        o->SetActive(a->get<bool>());
    }
    return o;
}

bool ContentLoader::ApplyOverrides(Build& b, GameObject& root, const nlohmann::json& overrides,
                                   const std::string& path) {
    if (!overrides.is_object()) return Fail(b, path, "expected an object");
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        std::string key = it.key();
        std::string childPath, type = key;
        // The key is split at its last colon: "Arm/Hand:Rifle" means the component Rifle on the
        // child Arm/Hand, and plain "Rifle" means the one on the root. A child's name may itself
        // contain a colon.
        if (auto colon = key.rfind(':'); colon != std::string::npos) {
            childPath = key.substr(0, colon);
            type = key.substr(colon + 1);
        }
        Transform* t = childPath.empty() ? &root.transform() : root.transform().Find(childPath);
        if (!t) return Fail(b, path + "/" + key, "no child \"" + childPath + "\"");
        Component* target = nullptr;
        // The first component whose own type has this name is taken. With two of the same type on
        // one object, the second cannot be reached by an override.
        for (auto& c : t->gameObject().components())
            if (registry_.NameOf(*c) == type) {
                target = c.get();
                break;
            }
        if (!target) return Fail(b, path + "/" + key, "no component \"" + type + "\" there");
        FieldContext ctx{machine_, t->gameObject(), root, {}, {}};
        if (!registry_.Configure(type, *target, it.value(), ctx))
            return Fail(b, path + "/" + key, ctx.error);
        // The placed template is already whole, so its references can be resolved at once, against
        // its root and not against the child that holds the component.
        for (auto& d : ctx.deferred)
            if (!d(ctx)) return Fail(b, path + "/" + key, ctx.error);
    }
    return true;
}

bool ContentLoader::BuildScene(const std::string& name, Scene& scene) {
    std::string error;
    auto j = ReadJson("scenes/" + name + ".json", error);
    if (!j) {
        lastError_ = error;
        machine_.log().Errorf("ContentLoader.BuildScene: {}", error);
        return false;
    }
    auto objects = j->find("objects");
    // On JSON that is not an object, find returns end(), so looking up "objects" before the type
    // check does no harm.
    if (!j->is_object() || objects == j->end() || !objects->is_array()) {
        lastError_ = "scenes/" + name + ".json: /objects: expected a list";
        machine_.log().Errorf("ContentLoader.BuildScene: {}", lastError_);
        return false;
    }
    bool ok = true;
    for (size_t i = 0; i < objects->size(); ++i) {
        // Each entry is a build of its own: a bad one is removed and logged while the others are
        // still built. The result is then false, and lastError_ holds the last failure.
        Build b{"scenes/" + name + ".json", &scene, {}, {}, {}};
        GameObject* o = BuildObject(b, (*objects)[i], "/objects/" + std::to_string(i), nullptr, 0);
        if (o && !b.ResolveReferences(*this, machine_, *o)) o = nullptr;
        if (!o) {
            if (!b.made.empty()) machine_.scenes().DestroyImmediate(*b.made.front());
            lastError_ = b.error;
            machine_.log().Errorf("ContentLoader.BuildScene: {}", b.error);
            ok = false;
        }
    }
    return ok;
}

std::optional<std::filesystem::path> ContentLoader::Picture(const std::string& name) {
    if (auto p = FindFile("pictures/" + name + ".png")) return p;
    // insert reports true only for a name not seen before, which limits the warning to one per
    // name. The file is still looked for on each call, so a picture added later is found.
    if (missingPictures_.insert(name).second)
        machine_.log().Warningf("ContentLoader.Picture: no picture \"{}\"; a placeholder is shown",
                                name);
    return std::nullopt;
}

// An empty path or "." means the root itself. A leading slash is cut off and the rest looked up
// through the scene manager, so "/Door/Handle" searches for "Door/Handle"; other paths start at
// the root's children. Null means that nothing was found.
GameObject* ResolveObjectPath(FieldContext& ctx, const std::string& path) {
    if (path.empty() || path == ".") return &ctx.root;
    if (path[0] == '/') return ctx.machine.scenes().Find(path.substr(1));
    Transform* t = ctx.root.transform().Find(path);
    return t ? &t->gameObject() : nullptr;
}

}  // namespace quillet
