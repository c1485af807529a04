#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Fields.h"
#include "game/match/MatchTypes.h"

namespace quillet {

class BeadZone;

/// One pooled bead. Only this machine's own hero collects it: an experience bead adds one bead
/// experience, a health bead heals. An uncollected bead goes back to the pool after `life`
/// seconds.
class Bead : public Component {
public:
    BeadType beadType = BeadType::EXP;
    /// Physics layer of the characters that may collect it.
    std::string interectingLayerName = "Character";
    Ref<BeadZone> ParentZone;
    float life = 60.0f;

    static void Describe(Fields<Bead>& f) {
        f.add("beadType", &Bead::beadType)
            .add("interectingLayerName", &Bead::interectingLayerName)
            .add("life", &Bead::life);
    }

    void OnSpawn() override;
    void OnDespawn() override;
    void OnTriggerEnter(Collider& other) override;

    /// Set by the zone that counts the bead, cleared when it counts it out: a bead is never
    /// counted out twice, whichever of expiry and collection comes first.
    bool countedInZone = false;

private:
    Routine Expire();
    /// Back to the zone that counts it, or straight to the pool for a bead no zone made.
    void Remove();

    RoutineHandle lifeTimer_;
    bool used_ = false;
};

}  // namespace quillet
