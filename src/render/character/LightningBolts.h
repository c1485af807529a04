#pragma once

#include "render/DrawList.h"

namespace quillet::render {

/// Draws each lightning bolt as a flickering, jagged ribbon from its head (the muzzle end) to
/// the projectile (at the victim), in the width and colours of the bolt's line renderer, whose
/// own points the game leaves empty; the line renderer goes into `handled`.
class LightningBolts final : public DrawCollector {
public:
    /// New jags this many times a second.
    static constexpr double kFlickerRate = 24.0;
    /// Sideways reach of the jags, in units, at the middle of the bolt.
    static constexpr float kJag = 0.28f;

    void Collect(Machine& machine, double realTime, DrawList& out) override;
};

}  // namespace quillet::render
