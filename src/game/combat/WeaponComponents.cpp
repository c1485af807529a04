/*
 * Registers the concrete weapons, projectiles and the orbit component under names equal to their
 * class names. The shared bases Weapon and Projectile are not registered here; their fields are
 * described through the kinds' own tables.
 */
#include "game/combat/WeaponComponents.h"

#include "engine/ComponentRegistry.h"
#include "game/combat/OrbitAround.h"
#include "game/combat/ProjectileGuided.h"
#include "game/combat/ProjectileLightning.h"
#include "game/combat/ProjectileMelee.h"
#include "game/combat/ProjectilePhysics.h"
#include "game/combat/ProjectileRay.h"
#include "game/combat/WeaponGuided.h"
#include "game/combat/WeaponMelee.h"
#include "game/combat/WeaponMine.h"
#include "game/combat/WeaponPhysics.h"
#include "game/combat/WeaponRay.h"

namespace quillet {

void RegisterWeaponComponents(ComponentRegistry& r) {
    r.Register<WeaponGuided>("WeaponGuided");
    r.Register<WeaponPhysics>("WeaponPhysics");
    r.Register<WeaponMine>("WeaponMine");
    r.Register<WeaponMelee>("WeaponMelee");
    r.Register<WeaponRay>("WeaponRay");
    r.Register<ProjectileGuided>("ProjectileGuided");
    r.Register<ProjectileLightning>("ProjectileLightning");
    // ProjectileMelee and ProjectilePhysics declare no Describe, so the template inherited from
    // Projectile serves them with their own field table type.
    r.Register<ProjectileMelee>("ProjectileMelee");
    r.Register<ProjectilePhysics>("ProjectilePhysics");
    r.Register<ProjectileRay>("ProjectileRay");
    r.Register<OrbitAround>("OrbitAround");
}

}  // namespace quillet
