#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/pool/Pool.h"

namespace quillet {

/// The pools of a scene. Its Awake initialises every pool in list order.
class PoolsManager : public Component {
public:
    std::vector<std::unique_ptr<Pool>> pools;
    bool debugMessages = true;
    bool spawnDespawnMessages = true;

    static void Describe(Fields<PoolsManager>& f);

    /// The manager in the loaded scenes; without one, an object "Pool manager" is made with one.
    static PoolsManager& Instance(Machine& machine);

    /// The first pool whose poolName is `name`, or none.
    Pool* Item(const std::string& name) const;
    std::vector<std::string> Templates() const;

    /// A new pool of `templateName` with size 1, registered (and filled) at once.
    static Pool& CreatePool(Machine& machine, const std::string& templateName);
    Pool& RegisterPool(std::unique_ptr<Pool> pool);
    void RemovePool(const std::string& name);

    /// Hands out a copy of the pool with this poolName; logs "No such object left" when empty.
    static GameObject* Spawn(Machine& machine, const std::string& name, const Vec3& position,
                             const Quat& rotation);
    /// The same for the first pool whose template is `templateName`, without the log line.
    static GameObject* SpawnTemplate(Machine& machine, const std::string& templateName,
                                     const Vec3& position, const Quat& rotation);
    /// Takes a copy back into the pool that handed it out. An object no pool handed out is
    /// destroyed, with a warning.
    static void Despawn(GameObject& object);
    static void DespawnAll(Machine& machine);

    void Awake() override;

    /// Delivers OnSpawn or OnDespawn to every component of a copy and its children.
    static void SendSpawnMessage(GameObject& copy, bool spawn);

private:
    bool initialized_ = false;
};

/// Short static calls for spawning and returning pooled copies.
struct Extentions {
    static GameObject* Spawn(Machine& machine, const std::string& templateName,
                             const Vec3& position, const Quat& rotation) {
        return PoolsManager::SpawnTemplate(machine, templateName, position, rotation);
    }
    template <typename T>
    static T* Spawn(Machine& machine, const std::string& templateName, const Vec3& position,
                    const Quat& rotation) {
        GameObject* o = Spawn(machine, templateName, position, rotation);
        return o ? o->GetComponent<T>() : nullptr;
    }
    static void Despawn(GameObject& object) { PoolsManager::Despawn(object); }
};

}  // namespace quillet
