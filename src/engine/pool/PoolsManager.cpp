/*
 * Owns the pools of a scene and routes spawn and despawn calls to the right one. Pools arrive from
 * JSON through Describe and ReadPool, or at run time through RegisterPool; Awake fills those
 * already present, and later ones are filled as they are registered. The static calls get the
 * manager from Instance, then pick a pool by poolName, by template or by which one lists the
 * object as in use. That pool's Pop and Despawn do the actual moving.
 */
#include "engine/pool/PoolsManager.h"

#include <algorithm>

#include "engine/Machine.h"

namespace quillet {

namespace {
// Fields absent from the JSON keep their Pool defaults, while an unknown key fails the read, so a
// misspelt one cannot pass unnoticed.
bool ReadPool(const nlohmann::json& j, Pool& p, FieldContext& ctx) {
    if (!j.is_object()) return ctx.Fail("expected an object");
    struct Reader {
        const char* name;
        std::function<bool(const nlohmann::json&)> read;
    };
    const Reader readers[] = {
        {"template",
         [&](auto& v) { return FieldReader<std::string>::Read(v, p.templateName, ctx); }},
        {"id", [&](auto& v) { return FieldReader<std::string>::Read(v, p.id, ctx); }},
        {"mode", [&](auto& v) { return FieldReader<DespawnMode>::Read(v, p.mode, ctx); }},
        {"despawnPos", [&](auto& v) { return FieldReader<Vec3>::Read(v, p.despawnPos, ctx); }},
        {"allowGrowth", [&](auto& v) { return FieldReader<bool>::Read(v, p.allowGrowth, ctx); }},
        {"debugMessages",
         [&](auto& v) { return FieldReader<bool>::Read(v, p.debugMessages, ctx); }},
        {"useCustomRoot",
         [&](auto& v) { return FieldReader<bool>::Read(v, p.useCustomRoot, ctx); }},
        {"audioSourceHandling",
         [&](auto& v) { return FieldReader<int>::Read(v, p.audioSourceHandling, ctx); }},
        {"particleSystemHandling",
         [&](auto& v) { return FieldReader<int>::Read(v, p.particleSystemHandling, ctx); }},
        {"size", [&](auto& v) { return FieldReader<int>::Read(v, p.size, ctx); }},
        {"playOnSpawn", [&](auto& v) { return FieldReader<bool>::Read(v, p.playOnSpawn, ctx); }},
        {"stopOnDespawn",
         [&](auto& v) { return FieldReader<bool>::Read(v, p.stopOnDespawn, ctx); }},
        {"Audio", [&](auto& v) { return FieldReader<bool>::Read(v, p.Audio, ctx); }},
        {"Particles", [&](auto& v) { return FieldReader<bool>::Read(v, p.Particles, ctx); }},
    };
    for (auto it = j.begin(); it != j.end(); ++it) {
        auto r = std::find_if(std::begin(readers), std::end(readers),
                              [&](const Reader& x) { return it.key() == x.name; });
        if (r == std::end(readers)) return ctx.Fail(it.key() + ": a pool has no such field");
        if (!r->read(it.value())) {
            // Each level puts its own place in front of the message: a size of the wrong type in
            // the third pool ends up as "[2]: size: " and the reader's error.
            ctx.error = it.key() + ": " + ctx.error;
            return false;
        }
    }
    if (p.size < 0) return ctx.Fail("size: must not be negative");
    return true;
}
}  // namespace

void PoolsManager::Describe(Fields<PoolsManager>& f) {
    f.add("debugMessages", &PoolsManager::debugMessages)
        .add("spawnDespawnMessages", &PoolsManager::spawnDespawnMessages)
        .custom("pools", [](PoolsManager& m, const nlohmann::json& j, FieldContext& ctx) {
            if (!j.is_array()) return ctx.Fail("expected a list of pools");
            // The list is replaced, not added to. If an entry fails, the pools read before it stay
            // in place.
            m.pools.clear();
            for (size_t i = 0; i < j.size(); ++i) {
                auto p = std::make_unique<Pool>();
                if (!ReadPool(j[i], *p, ctx)) {
                    ctx.error = "[" + std::to_string(i) + "]: " + ctx.error;
                    return false;
                }
                p->manager_ = &m;
                m.pools.push_back(std::move(p));
            }
            return true;
        });
}

PoolsManager& PoolsManager::Instance(Machine& machine) {
    if (auto* m = machine.Instance<PoolsManager>()) return *m;
    GameObject& o = machine.scenes().CreateObject("Pool manager");
    return o.AddComponent<PoolsManager>();
}

void PoolsManager::Awake() {
    for (auto& p : pools) {
        p->manager_ = this;
        p->Initialize();
    }
    // From here on RegisterPool fills a new pool itself; before this it leaves that to Awake.
    initialized_ = true;
}

// Matches poolName, not templateName: a template "orb" whose JSON name is "Orb" is found as "Orb"
// only.
Pool* PoolsManager::Item(const std::string& name) const {
    for (auto& p : pools)
        if (p->poolName() == name) return p.get();
    return nullptr;
}

std::vector<std::string> PoolsManager::Templates() const {
    std::vector<std::string> out;
    for (auto& p : pools) out.push_back(p->templateName);
    return out;
}

Pool& PoolsManager::RegisterPool(std::unique_ptr<Pool> pool) {
    for (auto& p : pools)
        if (p.get() == pool.get()) return *p;
    pool->manager_ = this;
    pools.push_back(std::move(pool));
    // The pool parameter is empty after the move, so the reference comes from the list. The Pool
    // itself sits on the heap and keeps its address when the vector grows.
    Pool& added = *pools.back();
    if (initialized_) added.Initialize();
    return added;
}

// allowGrowth stays false, so the single copy must come back before a second spawn can succeed,
// unless the caller changes the returned pool.
Pool& PoolsManager::CreatePool(Machine& machine, const std::string& templateName) {
    auto pool = std::make_unique<Pool>();
    pool->templateName = templateName;
    pool->size = 1;
    return Instance(machine).RegisterPool(std::move(pool));
}

void PoolsManager::RemovePool(const std::string& name) {
    if (Pool* p = Item(name))
        std::erase_if(pools, [p](const std::unique_ptr<Pool>& x) { return x.get() == p; });
}

// Handlers can destroy components, so the targets are gathered as Refs first and each is tested
// just before its call. Inactive children are included, as a copy may already be switched off when
// OnDespawn is sent.
void PoolsManager::SendSpawnMessage(GameObject& copy, bool spawn) {
    std::vector<Ref<Component>> targets;
    for (Component* c : copy.GetComponentsInChildren<Component>(true)) targets.emplace_back(c);
    for (auto& c : targets) {
        if (!c) continue;
        if (spawn)
            c->OnSpawn();
        else
            c->OnDespawn();
    }
}

GameObject* PoolsManager::Spawn(Machine& machine, const std::string& name, const Vec3& position,
                                const Quat& rotation) {
    PoolsManager& m = Instance(machine);
    Pool* pool = m.Item(name);
    if (!pool) return nullptr;
    // Pop is called directly, so the pool's audio and particle handling flags have no effect on
    // this path.
    GameObject* copy = pool->Pop();
    if (!copy) {
        if (m.debugMessages) machine.log().Warning("No such object left");
        return nullptr;
    }
    copy->transform().SetPositionAndRotation(position, rotation);
    if (m.spawnDespawnMessages) SendSpawnMessage(*copy, true);
    return copy;
}

GameObject* PoolsManager::SpawnTemplate(Machine& machine, const std::string& templateName,
                                        const Vec3& position, const Quat& rotation) {
    PoolsManager& m = Instance(machine);
    for (auto& p : m.pools) {
        if (p->templateName != templateName) continue;
        GameObject* copy = p->Pop();
        // The search ends at the first pool with this template, even when it has nothing to hand
        // out.
        if (!copy) return nullptr;
        copy->transform().SetPositionAndRotation(position, rotation);
        if (m.spawnDespawnMessages) SendSpawnMessage(*copy, true);
        return copy;
    }
    return nullptr;
}

void PoolsManager::Despawn(GameObject& object) {
    Machine& machine = object.machine();
    PoolsManager& m = Instance(machine);
    // IsSpawned looks at copies in use, so call this once per hand-out: a copy already waiting in
    // its pool matches none and goes on to the destroy below.
    for (auto& p : m.pools)
        if (p->IsSpawned(object)) {
            p->Despawn(object);
            return;
        }
    machine.log().Warningf("PoolsManager.Despawn: \"{}\" came from no pool; it is destroyed",
                           object.name());
    machine.Destroy(object);
}

void PoolsManager::DespawnAll(Machine& machine) {
    for (auto& p : Instance(machine).pools) p->DespawnAll();
}

}  // namespace quillet
