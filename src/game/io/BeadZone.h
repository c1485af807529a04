#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Fields.h"
#include "game/match/MatchTypes.h"

namespace quillet {

class Bead;

/// A square of the map that keeps itself stocked with beads, in the io mode only. Beads are
/// local to each machine: every machine scatters and refills its own.
class BeadZone : public Component {
public:
    /// Half side of the square in which beads are scattered.
    float radius = 15.0f;
    int numberOfBeadExp = 15;
    int currentNumberOfBeadExp = 0;
    int numberOfBeadHP = 2;
    int currentNumberOfBeadHP = 0;
    std::string beadExpTemplate = "Beads/Bead Exp";
    std::string beadHpTemplate = "Beads/Bead HP";
    /// Refill period and the most beads of each kind one refill adds.
    float refillPeriod = 10.0f;
    int refillExpLimit = 10;
    int refillHpLimit = 3;
    /// Beads land only where a ray straight down (at most this long) first meets this layer.
    float rayLength = 55.0f;
    int groundLayer = 10;

    static void Describe(Fields<BeadZone>& f) {
        f.add("radius", &BeadZone::radius)
            .add("numberOfBeadExp", &BeadZone::numberOfBeadExp)
            .add("numberOfBeadHP", &BeadZone::numberOfBeadHP)
            .add("beadExpTemplate", &BeadZone::beadExpTemplate)
            .add("beadHpTemplate", &BeadZone::beadHpTemplate)
            .add("refillPeriod", &BeadZone::refillPeriod)
            .add("refillExpLimit", &BeadZone::refillExpLimit)
            .add("refillHpLimit", &BeadZone::refillHpLimit)
            .add("rayLength", &BeadZone::rayLength)
            .add("groundLayer", &BeadZone::groundLayer);
    }

    /// Counts the bead out and returns it to the pool (once, however often it is asked).
    void RemoveBead(Bead& target);
    /// n attempts at scattering beads of a template; the number placed.
    int ScatterBeads(int n, const std::string& templateName, BeadType type);

    void Start() override;

private:
    Routine Refill();
    int& CountOf(BeadType type);
};

}  // namespace quillet
