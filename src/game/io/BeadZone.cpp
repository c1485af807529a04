#include "game/io/BeadZone.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/pool/PoolsManager.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/io/Bead.h"

namespace quillet {

void BeadZone::Start() {
    auto* net = RealtimeNetworkManager::Instance(machine());
    if (!net || net->GameplayMode() != GameplayModeType::F4A_IO) return;
    ScatterBeads(numberOfBeadExp / 2, beadExpTemplate, BeadType::EXP);
    ScatterBeads(numberOfBeadHP / 2, beadHpTemplate, BeadType::HP);
    StartRoutine(Refill());
}

Routine BeadZone::Refill() {
    // A zero period would spin without ever yielding to the frame loop.
    float period = std::max(refillPeriod, 0.1f);
    while (true) {
        ScatterBeads(std::min(numberOfBeadExp - currentNumberOfBeadExp, refillExpLimit),
                     beadExpTemplate, BeadType::EXP);
        ScatterBeads(std::min(numberOfBeadHP - currentNumberOfBeadHP, refillHpLimit),
                     beadHpTemplate, BeadType::HP);
        co_await Wait(period);
    }
}

int& BeadZone::CountOf(BeadType type) {
    return type == BeadType::HP ? currentNumberOfBeadHP : currentNumberOfBeadExp;
}

int BeadZone::ScatterBeads(int n, const std::string& templateName, BeadType type) {
    Machine& m = machine();
    if (n <= 0 || templateName.empty()) return 0;
    // Beads come from the pool; a map that forgot to declare one gets a growing pool rather
    // than no beads.
    PoolsManager& pools = PoolsManager::Instance(m);
    if (std::none_of(pools.pools.begin(), pools.pools.end(),
                     [&](const auto& p) { return p->templateName == templateName; }))
        PoolsManager::CreatePool(m, templateName).allowGrowth = true;

    int placed = 0;
    Vec3 centre = transform().position();
    for (int i = 0; i < n; ++i) {
        float x = m.random().Range(-radius, radius);
        float z = m.random().Range(-radius, radius);
        auto hit = m.physics().Raycast(centre + Vec3(x, 0.0f, z), -vec3::up, rayLength);
        if (!hit || !hit->gameObject() || hit->gameObject()->layer() != groundLayer) continue;
        GameObject* o = PoolsManager::SpawnTemplate(m, templateName, hit->point, kIdentity);
        if (!o) continue;
        auto* bead = o->GetComponent<Bead>();
        if (!bead) {
            m.log().Warningf("BeadZone.ScatterBeads: {} has no Bead", templateName);
            PoolsManager::Despawn(*o);
            return placed;
        }
        o->transform().SetParent(&transform(), true);
        bead->ParentZone = this;
        bead->countedInZone = true;
        ++CountOf(type);
        ++placed;
    }
    return placed;
}

void BeadZone::RemoveBead(Bead& target) {
    // Only a bead this zone still counts is in use; handing back one already returned would
    // make the pool destroy its copy.
    if (!target.countedInZone || target.ParentZone.get() != this) return;
    target.countedInZone = false;
    int& count = CountOf(target.beadType);
    count = std::max(count - 1, 0);
    PoolsManager::Despawn(target.gameObject());
}

}  // namespace quillet
