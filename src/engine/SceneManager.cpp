/*
 * Owns the scenes and their game objects and drives the life of the components: construction,
 * activation, frame passes and destruction. Scene loads and ordinary Destroy calls are only
 * queued; ApplyPendingLoads and FlushDestroyed carry them out. Objects go through TearDown, which
 * runs the callbacks, before they are freed. Callbacks may create or destroy objects, so many
 * loops go by index and check the size again, or hold Refs. takingPart_ mirrors objects_ slot by
 * slot so that a frame pass can skip quiet objects quickly.
 */
#include "engine/SceneManager.h"

#include <algorithm>
#include <cstring>

#include "engine/ContentLoader.h"
#include "engine/Log.h"
#include "engine/Machine.h"

namespace quillet {

SceneManager::SceneManager(Machine& machine) : machine_(machine) {
    scenes_.push_back(std::make_unique<Scene>(kPersistentSceneName, nextSceneHandle_++));
    // The pointer stays valid while scenes_ grows, because the vector holds each scene through a
    // unique_ptr.
    persistent_ = scenes_.back().get();
}

SceneManager::~SceneManager() {
    std::vector<GameObject*> all;
    for (auto& o : objects_) all.push_back(o.get());
    // Runs while objects_ still owns everything, so OnDisable and OnDestroy can reach the other
    // objects.
    TearDown(all);
    objects_.clear();
    takingPart_.clear();
}

// ---------------------------------------------------------------- scenes

void SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
    // Only queued, so the scene the caller is running in stays whole until ApplyPendingLoads.
    pending_.push_back({PendingLoad::Kind::Load, name, mode});
}

void SceneManager::UnloadScene(const std::string& name) {
    pending_.push_back({PendingLoad::Kind::Unload, name, LoadSceneMode::Additive});
}

void SceneManager::RegisterSceneBuilder(const std::string& name, SceneBuilder builder) {
    builders_[name] = std::move(builder);
}

void SceneManager::ApplyPendingLoads() {
    // Loads requested while applying these (from Awake, say) wait for the next frame.
    std::vector<PendingLoad> now;
    now.swap(pending_);
    for (auto& p : now) {
        if (p.kind == PendingLoad::Kind::Unload) {
            // An unknown name is ignored, and the persistent scene cannot be unloaded.
            if (Scene* s = FindScene(p.name); s && s != persistent_) UnloadNow(*s);
        } else {
            LoadNow(p.name, p.mode);
        }
    }
}

Scene* SceneManager::activeScene() const {
    // The active scene is kept by name, so this gives null once no scene of that name is left.
    return FindScene(activeScene_);
}

Scene* SceneManager::FindScene(const std::string& name) const {
    for (auto& s : scenes_)
        if (s->name() == name) return s.get();
    return nullptr;
}

std::vector<Scene*> SceneManager::loadedScenes() const {
    std::vector<Scene*> out;
    for (auto& s : scenes_)
        if (s.get() != persistent_) out.push_back(s.get());
    return out;
}

int SceneManager::loadCount(const std::string& name) const {
    auto it = loadCounts_.find(name);
    return it == loadCounts_.end() ? 0 : it->second;
}

bool SceneManager::LoadNow(const std::string& name, LoadSceneMode mode) {
    if (mode == LoadSceneMode::Single) {
        // loadedScenes gives a separate list, which is needed because UnloadNow erases from
        // scenes_. It leaves out the persistent scene, so a Single load keeps that one.
        std::vector<Scene*> old = loadedScenes();
        for (Scene* s : old) UnloadNow(*s);
    }
    scenes_.push_back(std::make_unique<Scene>(name, nextSceneHandle_++));
    Scene& scene = *scenes_.back();
    // Set before the build, so that after a Single load, objects the builder creates without
    // naming a scene land in the new one. An additive load leaves an existing active scene in
    // place.
    if (mode == LoadSceneMode::Single || activeScene_.empty() || !activeScene())
        activeScene_ = name;

    // Holds back Awake and OnEnable until the whole scene is built, so an Awake can find objects
    // made after its own.
    BeginConstruction();
    bool ok;
    if (auto it = builders_.find(name); it != builders_.end()) {
        ok = it->second(machine_, scene);
    } else {
        ok = machine_.content().BuildScene(name, scene);
    }
    EndConstruction();
    if (!ok) machine_.log().Errorf("SceneManager.LoadScene: scene \"{}\" could not be built", name);
    // A failed build is counted too, and the scene stays listed with whatever was built.
    ++loadCounts_[name];
    ++loadSerial_;
    return ok;
}

void SceneManager::UnloadNow(Scene& scene) {
    ++loadSerial_;
    std::vector<GameObject*> doomed;
    for (auto& o : objects_)
        if (o->scene() == &scene) {
            // Marked before any callback runs, so Find and the frame passes already skip the whole
            // scene during its teardown.
            o->destroyRequested_ = true;
            doomed.push_back(o.get());
        }
    TearDown(doomed);
    EraseObjects(doomed);
    // Must come before the erase, which frees the scene and its name. If A is active and B is also
    // loaded, unloading A clears the name here and B becomes active below.
    if (activeScene_ == scene.name()) activeScene_.clear();
    std::erase_if(scenes_, [&](const auto& s) { return s.get() == &scene; });
    if (activeScene_.empty())
        if (auto loaded = loadedScenes(); !loaded.empty()) activeScene_ = loaded.front()->name();
}

// ---------------------------------------------------------------- objects

GameObject& SceneManager::CreateObject(const std::string& name, Scene* scene) {
    if (!scene) scene = activeScene();
    if (!scene) {
        // Nothing loaded yet: objects made by code before the first load live in a scene of their
        // own.
        scenes_.push_back(std::make_unique<Scene>("Untitled", nextSceneHandle_++));
        scene = scenes_.back().get();
        activeScene_ = scene->name();
    }
    // Ids only grow and new objects go to the end, so objects_ stays in id order; BuildIndex and
    // AddToIndexes rely on that.
    objects_.push_back(std::make_unique<GameObject>(machine_, scene, name, nextObjectId_++));
    // Keeps takingPart_ as long as objects_; NoteTakingPart then fills in the slot.
    takingPart_.push_back(0);
    GameObject& o = *objects_.back();
    o.sceneIndex_ = objects_.size() - 1;
    o.activeInHierarchy_ = true;
    NoteTakingPart(o);
    // Activation is owed to this object at EndConstruction. A Ref is kept because the object may
    // be gone by then.
    if (constructing()) constructed_.push_back(Ref<GameObject>(o));
    return o;
}

void SceneManager::CollectTree(GameObject& root, std::vector<GameObject*>& out) {
    out.push_back(&root);
    for (Transform* c : root.transform().children()) CollectTree(c->gameObject(), out);
}

void SceneManager::Destroy(GameObject& object) {
    if (object.destroyRequested_) return;
    std::vector<GameObject*> tree;
    CollectTree(object, tree);
    // The whole tree is marked at once, but only its root is queued; FlushDestroyed collects the
    // tree again when it runs.
    for (GameObject* o : tree) o->destroyRequested_ = true;
    doomedObjects_.push_back(Ref<GameObject>(object));
}

void SceneManager::Destroy(Component& component) {
    if (component.destroyRequested_) return;
    component.destroyRequested_ = true;
    doomedComponents_.push_back(Ref<Component>(component));
}

// Does not check for an earlier request, so an object already queued can still go at once. Its
// queued Ref then reads as none and FlushDestroyed passes over it.
void SceneManager::DestroyImmediate(GameObject& object) {
    std::vector<GameObject*> tree;
    CollectTree(object, tree);
    for (GameObject* o : tree) o->destroyRequested_ = true;
    TearDown(tree);
    EraseObjects(tree);
}

void SceneManager::DontDestroyOnLoad(GameObject& object) {
    // The whole tree moves from its root, because UnloadNow picks objects by their own scene: a
    // child moved alone would lose its parent at the next unload.
    GameObject& root = object.transform().root().gameObject();
    std::vector<GameObject*> tree;
    CollectTree(root, tree);
    for (GameObject* o : tree) o->scene_ = persistent_;
}

void SceneManager::TearDown(std::vector<GameObject*>& doomed) {
    // Creation order, so parents go before their children, as they were made.
    std::sort(doomed.begin(), doomed.end(),
              [](const GameObject* a, const GameObject* b) { return a->id() < b->id(); });
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    // Callbacks may free objects of this group, so each is reached through a Ref from here on. The
    // work is split into passes: all components are disabled before the first OnDestroy, and
    // components are freed only after the last one.
    std::vector<Ref<GameObject>> refs(doomed.begin(), doomed.end());
    for (auto& r : refs)
        if (r)
            for (auto& c : r->components_) Deactivate(*c);
    for (auto& r : refs) {
        if (!r) continue;
        for (auto& c : r->components_) {
            machine_.routines().StopAll(*c);
            // A component that never had Awake gets no OnDestroy. The flag is cleared first so
            // that a nested teardown cannot call it twice.
            if (c->awoken_) {
                c->awoken_ = false;
                c->OnDestroy();
            }
        }
    }
    for (auto& r : refs) {
        if (!r) continue;
        r->transform_.DetachFromParent();
        // A child outside the group outlives this object and would otherwise keep a pointer to a
        // freed parent.
        for (Transform* child : r->transform_.children_) {
            child->parent_ = nullptr;
            child->Touch();
        }
        r->transform_.children_.clear();
        r->activeInHierarchy_ = false;
        r->components_.clear();
    }
}

void SceneManager::EraseObjects(std::vector<GameObject*>& doomed) {
    // Sorted by address this time, not by id as in TearDown, because binary_search compares the
    // pointers.
    std::sort(doomed.begin(), doomed.end());
    std::erase_if(objects_, [&](const auto& o) {
        return std::binary_search(doomed.begin(), doomed.end(), o.get());
    });
    doomed.clear();
    // Erasing shifts the later slots: without slot 1 of four, slots 2 and 3 become 1 and 2.
    // Indexes and bytes are therefore written afresh, and each index is set before NoteTakingPart
    // looks it up.
    takingPart_.resize(objects_.size());
    for (size_t i = 0; i < objects_.size(); ++i) {
        objects_[i]->sceneIndex_ = i;
        NoteTakingPart(*objects_[i]);
    }
}

void SceneManager::NoteTakingPart(GameObject& object) {
    size_t i = object.sceneIndex_;
    if (i >= objects_.size() || objects_[i].get() != &object) return;  // not (or no longer) listed
    // The byte holds the object's hook bits while it is active and 0 otherwise, so a single test
    // rules an object out of a pass.
    takingPart_[i] = object.activeInHierarchy_ && !object.destroyRequested_ ? object.hooks_ : 0;
}

void SceneManager::FlushDestroyed() {
    // OnDestroy may destroy more; go until nothing is left.
    while (!doomedObjects_.empty() || !doomedComponents_.empty()) {
        std::vector<Ref<Component>> comps;
        // Taken out first, because callbacks in this loop may add to the queue; the outer loop
        // picks those up.
        comps.swap(doomedComponents_);
        for (auto& r : comps) {
            Component* c = r.get();
            if (!c || c->owner_->destroyRequested_) continue;  // goes with its object
            Deactivate(*c);
            machine_.routines().StopAll(*c);
            if (c->awoken_) {
                c->awoken_ = false;
                c->OnDestroy();
            }
            auto& list = c->owner_->components_;
            std::erase_if(list, [c](const auto& p) { return p.get() == c; });
        }
        std::vector<Ref<GameObject>> objs;
        objs.swap(doomedObjects_);
        std::vector<GameObject*> doomed;
        // If a child and its parent were both queued, the child is collected twice; TearDown drops
        // the duplicate.
        for (auto& r : objs)
            if (r) CollectTree(*r, doomed);
        if (!doomed.empty()) {
            TearDown(doomed);
            EraseObjects(doomed);
        }
    }
}

void SceneManager::EndConstruction() {
    // Constructions nest, and only the outermost end activates: at depth 2 the inner call leaves 1
    // and returns, and the outer one reaches 0 and goes on.
    if (constructing_ == 0 || --constructing_ > 0) return;
    std::vector<Ref<GameObject>> made;
    made.swap(constructed_);
    for (auto& r : made) {
        if (!r || r->destroyRequested_ || !r->activeInHierarchy_) continue;
        for (size_t i = 0; i < r->components_.size() && r; ++i) Activate(*r->components_[i]);
    }
}

GameObject* SceneManager::Find(std::string_view name) const {
    // Objects are searched in creation order, so the oldest active one wins when names repeat.
    for (auto& o : objects_)
        if (!o->destroyRequested_ && o->activeInHierarchy_ && o->name() == name) return o.get();
    return nullptr;
}

// ---------------------------------------------------------------- activation

void SceneManager::Activate(Component& c) {
    if (constructing() || c.destroyRequested_) return;
    GameObject& o = *c.owner_;
    if (!o.activeInHierarchy_) return;
    if (!c.awoken_) {
        // Set before the call so that a nested Activate cannot run Awake again. Awake does not
        // depend on enabled_: a disabled component on an active object gets it too.
        c.awoken_ = true;
        c.Awake();
        if (!o.activeInHierarchy_) return;  // Awake switched its object off
    }
    // Read after Awake, which may have changed enabled_. enabledState_ records that OnEnable was
    // given, so it is not repeated until Deactivate has cleared it.
    if (c.enabled_ && !c.enabledState_) {
        c.enabledState_ = true;
        // Start itself is left to RunStarts.
        if (!c.started_) startsPending_ = true;
        c.OnEnable();
    }
}

void SceneManager::Deactivate(Component& c) {
    // Makes repeated calls harmless, so TearDown can pass in components that are already off.
    if (!c.enabledState_) return;
    c.enabledState_ = false;
    c.OnDisable();
}

void SceneManager::OnComponentAdded(Component& component) {
    NoteTakingPart(component.gameObject());
    // Indexed before activation, so a look-up made in its own Awake can find the component. During
    // construction it is indexed too, and only the activation waits.
    AddToIndexes(component);
    if (constructing()) return;
    Activate(component);
}

// Stops no routines by itself, unlike switching off the object in UpdateActivationTree.
void SceneManager::SetComponentEnabled(Component& c, bool on) {
    if (c.enabled_ == on) return;
    c.enabled_ = on;
    if (on)
        Activate(c);
    else
        Deactivate(c);
}

void SceneManager::RefreshActivation(GameObject& object) {
    Transform* parent = object.transform().parent();
    UpdateActivationTree(object, parent ? parent->gameObject().activeInHierarchy_ : true);
}

void SceneManager::UpdateActivationTree(GameObject& object, bool parentActive) {
    bool now = object.activeSelf_ && parentActive && !object.destroyRequested_;
    // No change here means none below, so the walk ends: switching on a child under an inactive
    // parent computes false again and runs no callback.
    if (now == object.activeInHierarchy_) return;
    object.activeInHierarchy_ = now;
    NoteTakingPart(object);
    Ref<GameObject> self(object);
    for (size_t i = 0; self && i < object.components_.size(); ++i) {
        Component& c = *object.components_[i];
        if (now) {
            Activate(c);
        } else {
            Deactivate(c);
            machine_.routines().StopAll(c);
        }
    }
    if (!self) return;
    // A copy, because the callbacks run below may attach or detach children.
    std::vector<Transform*> children = object.transform().children();
    for (Transform* child : children)
        UpdateActivationTree(child->gameObject(), object.activeInHierarchy_);
}

// ---------------------------------------------------------------- type look-ups

std::unordered_map<const std::type_info*, SceneManager::TypeIndex>::iterator
SceneManager::BuildIndex(const std::type_info* key, bool (*matches)(const Component&)) {
    // Later components join through AddToIndexes, so this full scan happens only when an index is
    // built. Scanning in object order leaves the entries sorted by owner id.
    TypeIndex index{matches, {}};
    for (auto& o : objects_)
        for (auto& c : o->components_)
            if (matches(*c)) index.entries.emplace_back(c.get());
    indexesByType_.clear();  // a new index for every type to consider
    return typeIndex_.emplace(key, std::move(index)).first;
}

const std::vector<Ref<Component>>& SceneManager::Prune(TypeIndex& index) {
    // Entries of freed components are dropped only here, when an index is next used.
    std::erase_if(index.entries, [](const Ref<Component>& r) { return !r; });
    return index.entries;
}

void SceneManager::AddToIndexes(Component& component) {
    if (typeIndex_.empty()) return;
    // Which indexes a component joins depends only on its own type: worked out once per type.
    auto [known, fresh] = indexesByType_.try_emplace(&typeid(component));
    if (fresh)
        for (auto& [key, index] : typeIndex_)
            if (index.matches(component)) known->second.push_back(&index);
    uint64_t id = component.owner_->id();
    for (TypeIndex* index : known->second) {
        // After every component of its object and of the objects made before it.
        auto& e = Prune(*index);
        // With owner ids 2, 5, 5, 9, a new component on object 5 goes in just before the 9. Prune
        // has to come first, since the comparison follows every Ref it meets.
        auto at = std::upper_bound(e.begin(), e.end(), id, [](uint64_t v, const Ref<Component>& r) {
            return v < r->owner_->id();
        });
        index->entries.insert(at, Ref<Component>(component));
    }
}

bool SceneManager::Listed(const Component& c, bool includeInactive) {
    const GameObject& o = *c.owner_;
    // includeInactive does not bring back anything whose destruction has been requested.
    if (c.isDestroyed() || o.isDestroyed()) return false;
    return includeInactive || o.activeInHierarchy();
}

// ---------------------------------------------------------------- frame passes

void SceneManager::ForEachActiveComponent(const std::function<void(Component&)>& fn) {
    // Objects added during the pass lie beyond n and are left out; the second bound is needed
    // because a callback may also shrink the list.
    size_t n = objects_.size();
    for (size_t i = 0; i < n && i < objects_.size(); ++i) {
        GameObject* o = objects_[i].get();
        if (o->destroyRequested_ || !o->activeInHierarchy_) continue;
        size_t m = o->components_.size();
        for (size_t j = 0; j < m && j < o->components_.size(); ++j) {
            Component& c = *o->components_[j];
            if (c.enabledState_ && c.started_ && !c.destroyRequested_ && o->activeInHierarchy_)
                fn(c);
        }
    }
}

void SceneManager::ForEachActiveComponent(void (Component::*hook)(), ComponentHooks bit) {
    size_t n = objects_.size();
    size_t i = 0;
    // Copies the hook bit into all eight bytes: a bit of 4 gives 0x0404040404040404, so one AND
    // tests eight objects.
    const uint64_t everyByte = uint64_t{0x0101010101010101} * static_cast<uint8_t>(bit);
    while (true) {
        // Objects that take no part are passed over without a call in between, so the list
        // cannot change under the scan; the objects added during the pass stay out of it.
        size_t end = std::min(n, objects_.size());
        // Fetched again after each object that ran hooks, as those may have made either vector
        // reallocate.
        const uint8_t* part = takingPart_.data();
        const std::unique_ptr<GameObject>* list = objects_.data();
        while (i < end) {
            // Eight quiet objects at a time, then the first one that may take part is checked.
            while (i + 8 <= end) {
                uint64_t eight;
                // memcpy allows a load from any offset. Byte order does not matter, because the
                // result is only compared with zero.
                std::memcpy(&eight, part + i, sizeof eight);
                if (eight & everyByte) break;
                i += 8;
            }
            // The byte is only a filter: Destroy marks an object without updating it, so the
            // object's own state is checked as well.
            if (i < end && (part[i] & bit) && (list[i]->hooks_ & bit) &&
                !list[i]->destroyRequested_ && list[i]->activeInHierarchy_)
                break;
            if (i < end) ++i;
        }
        if (i >= end) return;
        GameObject* o = list[i].get();
        size_t m = o->components_.size();
        for (size_t j = 0; j < m && j < o->components_.size(); ++j) {
            Component& c = *o->components_[j];
            if ((c.hooks_ & bit) && c.enabledState_ && c.started_ && !c.destroyRequested_ &&
                o->activeInHierarchy_)
                (c.*hook)();
        }
        ++i;
    }
}

void SceneManager::RunStarts() {
    // Only a component enabled since the last pass can be waiting; a pass finds every one that
    // is, so none is missed when the pass is skipped.
    if (!startsPending_) return;
    // Cleared before the pass, so that a component enabled by some Start raises it again for the
    // next one.
    startsPending_ = false;
    size_t n = objects_.size();
    for (size_t i = 0; i < n && i < objects_.size(); ++i) {
        GameObject* o = objects_[i].get();
        if (o->destroyRequested_ || !o->activeInHierarchy_) continue;
        // This bound is read anew each time, so a component that a Start adds to the same object
        // is started in this pass too; new objects wait for the next.
        for (size_t j = 0; j < o->components_.size(); ++j) {
            Component& c = *o->components_[j];
            if (c.enabledState_ && !c.started_ && !c.destroyRequested_ && o->activeInHierarchy_) {
                // The frame passes require this flag, so no frame hook runs on a component before
                // its Start has been called.
                c.started_ = true;
                c.Start();
            }
        }
    }
}

void SceneManager::BroadcastApplicationPause(bool paused) {
    // No bound is fixed up front, so objects added by a callback are told as well. Components
    // still waiting for Start are also told, since started_ is not checked.
    for (size_t i = 0; i < objects_.size(); ++i) {
        GameObject* o = objects_[i].get();
        if (o->destroyRequested_ || !o->activeInHierarchy_) continue;
        for (size_t j = 0; j < o->components_.size(); ++j)
            if (o->components_[j]->enabledState_) o->components_[j]->OnApplicationPause(paused);
    }
}

}  // namespace quillet
