#pragma once

#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace quillet {

class PoolsManager;
class Machine;

/// How a copy waits in its pool.
enum class DespawnMode { Deactivate = 0, Move = 1 };

/// Bit flags: whether handing a copy out starts, and taking it back stops, its sounds or effects.
/// Pool has bool fields of the same names, so inside it these are written qualified.
enum ComponentHandlingType : int { playOnSpawn = 1, stopOnDespawn = 2 };

enum class PoolType { GameObject, Audio, Particles };

/// Ready copies of one template, handed out on request and taken back when done. Copies are made
/// when the pool starts and are never destroyed while it lives (except by ClearAndDestroy).
class Pool {
public:
    /// The name of the template the pool copies (a content template); empty means none.
    std::string templateName;
    std::string id;
    DespawnMode mode = DespawnMode::Deactivate;
    Vec3 despawnPos{-100.0f, -100.0f, -100.0f};
    std::vector<Ref<GameObject>> despawned;  // ready; the first goes next
    std::vector<Ref<GameObject>> spawned;    // in use
    Ref<GameObject> m_Root;
    bool allowGrowth = false;
    bool debugMessages = true;
    bool useCustomRoot = false;
    int audioSourceHandling = 0;
    int particleSystemHandling = 0;
    int size = 0;
    bool playOnSpawn = false;
    bool stopOnDespawn = false;
    bool Audio = false;
    bool Particles = false;

    /// The template's object name, or "None" without a template.
    std::string poolName() const;
    int spawnedCount() const { return static_cast<int>(spawned.size()); }
    int leftCount() const { return static_cast<int>(despawned.size()); }
    int totalCount() const { return spawnedCount() + leftCount(); }
    bool Empty() const { return despawned.empty(); }
    bool GO() const { return !Audio && !Particles; }
    PoolType Type() const;

    void Initialize();
    /// Hands out a copy placed at the pose, with OnSpawn and its sounds and effects started as the
    /// handling flags say; none when nothing is ready and the pool may not grow.
    GameObject* Spawn(const Vec3& position, const Quat& rotation);
    template <typename T>
    T* Spawn(const Vec3& position, const Quat& rotation) {
        GameObject* o = Spawn(position, rotation);
        return o ? o->GetComponent<T>() : nullptr;
    }
    /// Takes back a copy in use, with OnDespawn; false for anything else.
    bool Despawn(GameObject& object);
    GameObject* Pop();
    void Push(GameObject& object);
    void DespawnAll();
    void ClearAndDestroy();

    bool IsSpawned(const GameObject& object) const;
    PoolsManager* manager() const { return manager_; }

private:
    friend class PoolsManager;
    GameObject* MakeCopy(const std::string& name);
    void Park(GameObject& copy);
    void AddNewObject();
    Machine& machine() const;

    PoolsManager* manager_ = nullptr;  // the manager owns its pools
};

}  // namespace quillet
