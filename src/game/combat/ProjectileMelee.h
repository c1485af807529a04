#pragma once

#include "game/combat/Projectile.h"

namespace quillet {

/// The swipe of a melee blow: lives attached to its carrier and shows; the weapon decides hits.
class ProjectileMelee : public Projectile {};

}  // namespace quillet
