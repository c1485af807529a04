/*
 * Numbers all turrets of the scene in one pass, started by whichever turret first wakes or is
 * asked for its number. The others then find their identifier set and skip the work, so callers
 * need not wait for Awake.
 */
#include "game/mapobjects/TurretName.h"

#include <algorithm>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "services/room/NetworkView.h"

namespace quillet {

int TurretName::Identifier() {
    if (identifier == -1) Init();
    return identifier;
}

void TurretName::Awake() {
    Init();
}

void TurretName::Init() {
    if (identifier != -1) return;
    struct Entry {
        TurretName* turret;
        int viewId;
    };
    std::vector<Entry> turrets;
    for (TurretName* t : machine().scenes().FindObjectsOfType<TurretName>(true)) {
        // A turret without a networked child has no shared order; it stays unnumbered.
        if (auto* v = t->gameObject().GetComponentInChildren<NetworkView>(true))
            turrets.push_back({t, v->viewId});
    }
    std::stable_sort(turrets.begin(), turrets.end(),
                     [](const Entry& a, const Entry& b) { return a.viewId < b.viewId; });
    // Numbers are ranks, not view ids: ids 12, 5 and 9 give the turrets 2, 0 and 1. The loop
    // writes to the other turrets too.
    for (size_t i = 0; i < turrets.size(); ++i) turrets[i].turret->identifier = static_cast<int>(i);
    // Still -1 here means that this turret was left out of the list.
    if (identifier == -1) machine().log().Error("TurretName.Init: Turret with identifier = -1");
}

}  // namespace quillet
