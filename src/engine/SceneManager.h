#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"

namespace quillet {

class Machine;

enum class LoadSceneMode { Single, Additive };

/// The loaded scenes and every object in them, in creation order. Loads requested during a frame
/// are applied at the start of the next one; destruction is deferred to the end of the frame.
class SceneManager {
public:
    /// The scene that objects marked persistent move to; it is never unloaded.
    static constexpr const char* kPersistentSceneName = "DontDestroyOnLoad";
    /// Builds a scene's objects into the given scene; returns false (having logged) on failure.
    using SceneBuilder = std::function<bool(Machine&, Scene&)>;

    explicit SceneManager(Machine& machine);
    ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // ---- scenes
    /// Asks for a scene load on the next frame: Single replaces every loaded scene (persistent
    /// objects stay), Additive adds it to them.
    void LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    /// Unloads a loaded scene on the next frame.
    void UnloadScene(const std::string& name);
    /// A scene source made by code rather than a content file (tests, generated scenes).
    void RegisterSceneBuilder(const std::string& name, SceneBuilder builder);
    /// Applies requested loads now; the machine calls this once per frame.
    void ApplyPendingLoads();
    bool HasPendingLoads() const { return !pending_.empty(); }
    /// The first scene loaded by the last Single load (empty before any).
    const std::string& activeSceneName() const { return activeScene_; }
    Scene* activeScene() const;
    Scene* FindScene(const std::string& name) const;
    Scene& persistentScene() { return *persistent_; }
    std::vector<Scene*> loadedScenes() const;
    /// Counts scene loads applied, by name (for flows that wait on them).
    int loadCount(const std::string& name) const;
    /// Scene loads and unloads applied so far, all names together.
    int loadSerial() const { return loadSerial_; }

    // ---- objects
    /// A new empty active object at the root of the scene (the active scene by default).
    GameObject& CreateObject(const std::string& name, Scene* scene = nullptr);
    /// Ends at the end of the frame (with its children); OnDestroy runs then.
    void Destroy(GameObject& object);
    void Destroy(Component& component);
    void DestroyImmediate(GameObject& object);
    /// Moves a root object (with its children) to the persistent scene.
    void DontDestroyOnLoad(GameObject& object);
    /// Runs the deferred destruction; the machine calls this at the end of each frame.
    void FlushDestroyed();

    /// While constructing, new components are not woken; the outermost EndConstruction wakes every
    /// object made since the matching BeginConstruction, in creation order.
    void BeginConstruction() { ++constructing_; }
    void EndConstruction();
    bool constructing() const { return constructing_ > 0; }

    /// The first active object with this name, in scene order.
    GameObject* Find(std::string_view name) const;
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
    size_t objectCount() const { return objects_.size(); }

    /// The first component of type T (or derived from it) in scene order: objects in creation
    /// order, an object's components in the order they were added.
    template <typename T>
    T* FindObjectOfType(bool includeInactive = false) {
        for (const Ref<Component>& r : IndexOf<T>())
            if (Component* c = r.get(); c && Listed(*c, includeInactive)) return static_cast<T*>(c);
        return nullptr;
    }
    /// Every component of type T (or derived from it), in scene order.
    template <typename T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
        std::vector<T*> out;
        for (const Ref<Component>& r : IndexOf<T>())
            if (Component* c = r.get(); c && Listed(*c, includeInactive))
                out.push_back(static_cast<T*>(c));
        return out;
    }
    /// The manager look-up: the one component of this type in the loaded scenes, cached per
    /// machine.
    template <typename T>
    T* Instance() {
        const std::type_info* key = &typeid(T);
        auto it = instances_.find(key);
        if (it != instances_.end()) {
            if (Component* c = it->second.get(); c && !c->isDestroyed()) return static_cast<T*>(c);
            instances_.erase(it);
        }
        T* found = FindObjectOfType<T>(true);
        if (found) instances_[key] = Ref<Component>(static_cast<Component*>(found));
        return found;
    }

    // ---- frame passes (called by the machine)
    void RunStarts();
    void ForEachActiveComponent(const std::function<void(Component&)>& fn);
    /// The same with one of the component's hooks (FixedUpdate, Update, LateUpdate).
    void ForEachActiveComponent(void (Component::*hook)(), ComponentHooks bit);
    void BroadcastApplicationPause(bool paused);

    // ---- called by GameObject and Component
    void OnComponentAdded(Component& component);
    void RefreshActivation(GameObject& object);
    void SetComponentEnabled(Component& component, bool on);

private:
    /// The components of one type (and of types derived from it) in scene order, built on the
    /// first look-up and kept as components are added; entries of destroyed components read as
    /// none and are dropped as they are met.
    struct TypeIndex {
        bool (*matches)(const Component&);
        std::vector<Ref<Component>> entries;
    };

    template <typename T>
    static bool Matches(const Component& c) {
        return dynamic_cast<const T*>(&c) != nullptr;
    }
    template <typename T>
    const std::vector<Ref<Component>>& IndexOf() {
        // Keyed by the type's identity object; should a type have two (across shared objects),
        // each keeps a full index of its own.
        auto it = typeIndex_.find(&typeid(T));
        if (it == typeIndex_.end()) it = BuildIndex(&typeid(T), &Matches<T>);
        return Prune(it->second);
    }
    std::unordered_map<const std::type_info*, TypeIndex>::iterator BuildIndex(
        const std::type_info* key, bool (*matches)(const Component&));
    const std::vector<Ref<Component>>& Prune(TypeIndex& index);
    void AddToIndexes(Component& component);
    static bool Listed(const Component& c, bool includeInactive);

    struct PendingLoad {
        enum class Kind { Load, Unload } kind;
        std::string name;
        LoadSceneMode mode;
    };

    void Activate(Component& c);
    void Deactivate(Component& c);
    void UpdateActivationTree(GameObject& object, bool parentActive);
    void CollectTree(GameObject& root, std::vector<GameObject*>& out);
    void TearDown(std::vector<GameObject*>& doomed);
    void EraseObjects(std::vector<GameObject*>& doomed);
    /// Brings the object's entry in takingPart_ up to date.
    void NoteTakingPart(GameObject& object);
    void UnloadNow(Scene& scene);
    bool LoadNow(const std::string& name, LoadSceneMode mode);

    Machine& machine_;
    std::vector<std::unique_ptr<Scene>> scenes_;  // load order; [0] is the persistent scene
    Scene* persistent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> objects_;  // creation order
    /// Beside each object of objects_: the hooks it may take part in, 0 while it is inactive.
    /// A pass reads these bytes in a row instead of each object. Never narrower than the truth
    /// (an object that starts taking part is noted at once; one that stops may be noted later),
    /// as a pass still checks the object itself.
    std::vector<uint8_t> takingPart_;
    std::vector<PendingLoad> pending_;
    std::map<std::string, SceneBuilder> builders_;
    std::map<std::string, int> loadCounts_;
    std::unordered_map<const std::type_info*, Ref<Component>> instances_;
    std::unordered_map<const std::type_info*, TypeIndex> typeIndex_;
    // By a component's own type: the indexes it belongs to (pointers into typeIndex_, whose
    // elements stay put).
    std::unordered_map<const std::type_info*, std::vector<TypeIndex*>> indexesByType_;
    std::vector<Ref<GameObject>> constructed_;
    std::vector<Ref<GameObject>> doomedObjects_;
    std::vector<Ref<Component>> doomedComponents_;
    std::string activeScene_;
    uint64_t nextObjectId_ = 1;
    uint64_t nextSceneHandle_ = 1;
    int constructing_ = 0;
    // A component was enabled that may not have had its Start yet.
    bool startsPending_ = false;
    int loadSerial_ = 0;
};

}  // namespace quillet
