/*
 * Runs one pool of ready copies of a template, moving each copy between two lists: despawned while
 * it waits, spawned while it is in use. Initialize makes the root object and fills the pool; Spawn
 * takes a copy through Pop, places and notifies it, and Despawn sends it back through Push. A Ref
 * turns false once its object is destroyed, so Pop prunes both lists before it draws from them.
 * Making copies needs manager_, which PoolsManager sets before it calls Initialize.
 */
#include "engine/pool/Pool.h"

#include <algorithm>

#include "engine/AudioSource.h"
#include "engine/Machine.h"
#include "engine/ParticleSystem.h"
#include "engine/pool/PoolsManager.h"

namespace quillet {

namespace {
bool Holds(const std::vector<Ref<GameObject>>& list, const GameObject& o) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Ref<GameObject>& r) { return r.get() == &o; });
}
void Remove(std::vector<Ref<GameObject>>& list, const GameObject& o) {
    std::erase_if(list, [&](const Ref<GameObject>& r) { return r.get() == &o; });
}
void Prune(std::vector<Ref<GameObject>>& list) {
    std::erase_if(list, [](const Ref<GameObject>& r) { return !r; });
}
template <typename T>
void ForEachInTree(GameObject& o, void (T::*fn)()) {
    for (T* c : o.GetComponentsInChildren<T>(true)) (c->*fn)();
}
}  // namespace

Machine& Pool::machine() const {
    return manager_->machine();
}

// The JSON name is looked up on each call; the template name stands in when there is no manager
// yet, no such template or no string name.
std::string Pool::poolName() const {
    if (templateName.empty()) return "None";
    if (!manager_) return templateName;
    const nlohmann::json* t = machine().content().Template(templateName);
    if (t && t->contains("name") && (*t)["name"].is_string())
        return (*t)["name"].get<std::string>();
    return templateName;
}

PoolType Pool::Type() const {
    if (Audio) return PoolType::Audio;
    if (Particles) return PoolType::Particles;
    return PoolType::GameObject;
}

bool Pool::IsSpawned(const GameObject& object) const {
    return Holds(spawned, object);
}

// The new copy goes into despawned unparked, so each caller must pass it to Park next.
GameObject* Pool::MakeCopy(const std::string& name) {
    GameObject& root = *m_Root;
    GameObject* copy = machine().content().Instantiate(
        templateName, root.transform().position(), root.transform().rotation(), &root.transform());
    if (!copy) return nullptr;
    copy->setName(name);
    despawned.push_back(Ref<GameObject>(copy));
    return copy;
}

// Move mode keeps the copy active and only shifts it to despawnPos, which is why Pop activates
// copies in Deactivate mode only.
void Pool::Park(GameObject& copy) {
    if (mode == DespawnMode::Move) {
        copy.SetActive(true);
        copy.transform().setPosition(despawnPos);
    } else {
        copy.SetActive(false);
    }
}

void Pool::Initialize() {
    if (templateName.empty() || !manager_) return;
    Machine& m = machine();
    if (!m_Root) {
        GameObject* instances = m.scenes().Find("Instances");
        if (!instances)
            instances = &m.scenes().CreateObject("Instances", manager_->gameObject().scene());
        GameObject& root = m.scenes().CreateObject(poolName() + "_Root", instances->scene());
        root.transform().SetParent(&instances->transform(), false);
        m_Root = Ref<GameObject>(root);
    }
    std::string name = poolName();
    for (int i = 0; i < size; ++i) {
        Prune(despawned);
        Prune(spawned);
        if (totalCount() > size) break;
        GameObject* copy = MakeCopy(name);
        if (!copy) break;  // the loader has logged why
        // All copies share one template, so looking at the first is enough; flags already true
        // stay true.
        if (i == 0) {
            Audio = Audio || !copy->GetComponentsInChildren<AudioSource>(true).empty();
            Particles = Particles || !copy->GetComponentsInChildren<ParticleSystem>(true).empty();
        }
        Park(*copy);
    }
}

void Pool::AddNewObject() {
    if (!m_Root) Initialize();
    if (!m_Root) return;
    GameObject* copy = MakeCopy(poolName());
    if (!copy) return;
    // Parked the way this pool parks, so that a grown copy handed out in Move mode is switched on.
    Park(*copy);
    if (debugMessages && manager_->debugMessages)
        machine().log().Warning("New object of " + poolName() + "added");
}

GameObject* Pool::Pop() {
    Prune(despawned);
    Prune(spawned);
    // With size 2, both copies in use and allowGrowth on, a third is added to despawned, size
    // becomes 3 and that copy is handed out below.
    if (despawned.empty()) {
        if (!allowGrowth) return nullptr;
        AddNewObject();
        if (despawned.empty()) return nullptr;
        ++size;
    }
    // Hold a Ref of our own, as the erase removes the list's entry. Push appends, so the copy that
    // has waited longest goes next.
    Ref<GameObject> copy = despawned.front();
    despawned.erase(despawned.begin());
    spawned.push_back(copy);
    if (mode == DespawnMode::Deactivate) copy->SetActive(true);
    copy->transform().SetParent(nullptr, true);
    return copy.get();
}

GameObject* Pool::Spawn(const Vec3& position, const Quat& rotation) {
    GameObject* copy = Pop();
    if (!copy) {
        if (manager_ && manager_->debugMessages) machine().log().Warning("No such object left");
        return nullptr;
    }
    // OnSpawn may destroy the copy, so this Ref tells whether the pointer can still be used.
    Ref<GameObject> alive(copy);
    copy->transform().SetPositionAndRotation(position, rotation);
    if (manager_->spawnDespawnMessages) PoolsManager::SendSpawnMessage(*copy, true);
    if (!alive) return nullptr;
    if ((audioSourceHandling & ComponentHandlingType::playOnSpawn) && Audio)
        ForEachInTree<AudioSource>(*copy, &AudioSource::Play);
    if ((particleSystemHandling & ComponentHandlingType::playOnSpawn) && Particles)
        ForEachInTree<ParticleSystem>(*copy, &ParticleSystem::Play);
    return copy;
}

// A copy that is not in use is ignored, so pushing twice cannot list it twice.
void Pool::Push(GameObject& object) {
    if (!Holds(spawned, object) || Holds(despawned, object)) return;
    Remove(spawned, object);
    despawned.push_back(Ref<GameObject>(object));
    Park(object);
    if (m_Root) object.transform().SetParent(&m_Root->transform(), true);
}

bool Pool::Despawn(GameObject& object) {
    if (!Holds(spawned, object)) return false;
    // The copy is parked before OnDespawn runs, so in Deactivate mode its handlers see an inactive
    // object.
    Push(object);
    if (manager_->spawnDespawnMessages) PoolsManager::SendSpawnMessage(object, false);
    if ((audioSourceHandling & ComponentHandlingType::stopOnDespawn) && Audio)
        ForEachInTree<AudioSource>(object, &AudioSource::Stop);
    if ((particleSystemHandling & ComponentHandlingType::stopOnDespawn) && Particles)
        ForEachInTree<ParticleSystem>(object, &ParticleSystem::Stop);
    return true;
}

// Works on a snapshot because Push erases from spawned. Only Push runs, so no OnDespawn is sent
// and no sounds or effects are stopped.
void Pool::DespawnAll() {
    std::vector<Ref<GameObject>> inUse = spawned;
    for (auto& r : inUse)
        if (r) Push(*r);
}

// Only waiting copies are destroyed; those in use stay in spawned, and size is unchanged.
void Pool::ClearAndDestroy() {
    for (auto& r : despawned)
        if (r) machine().scenes().DestroyImmediate(*r);
    despawned.clear();
}

}  // namespace quillet
