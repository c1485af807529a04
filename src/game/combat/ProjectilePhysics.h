#pragma once

#include "game/combat/Projectile.h"

namespace quillet {

/// A thrown grenade: moved by the physics engine alone, it bounces until its life ends.
class ProjectilePhysics : public Projectile {
public:
    void Die() override;
};

}  // namespace quillet
