/*
 * Binds each component class of the map objects, and of the mines and props, to a text name in the
 * registry passed in.
 */
#include "game/mapobjects/MapObjectComponents.h"

#include "engine/ComponentRegistry.h"
#include "game/combat/Explosive.h"
#include "game/combat/Mine.h"
#include "game/combat/PropController.h"
#include "game/mapobjects/Door.h"
#include "game/mapobjects/Pickup.h"
#include "game/mapobjects/PickupSpawner.h"
#include "game/mapobjects/Springboard.h"
#include "game/mapobjects/TurretAttackMovement.h"
#include "game/mapobjects/TurretName.h"
#include "game/mapobjects/TurretState.h"

namespace quillet {

void RegisterMapObjectComponents(ComponentRegistry& r) {
    r.Register<Mine>("Mine");
    r.Register<Explosive>("Explosive");
    r.Register<PropController>("PropController");
    r.Register<Door>("Door");
    r.Register<Springboard>("Springboard");
    // Pickup itself has no entry because its Grant is pure virtual, so no instance of it can
    // exist; only the two concrete kinds are registered. A further kind of pickup needs a line of
    // its own here.
    r.Register<MedicalKit>("MedicalKit");
    r.Register<RandomItem>("RandomItem");
    r.Register<PickupSpawner>("PickupSpawner");
    r.Register<TurretName>("TurretName");
    r.Register<TurretState>("TurretState");
    r.Register<TurretAttackMovement>("TurretAttackMovement");
}

}  // namespace quillet
