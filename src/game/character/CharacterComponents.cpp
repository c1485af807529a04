/*
 * Pairs component types with string names in the registry the caller hands in. The weapon
 * components go in through their own function, called from here, so one call covers a character
 * and what it carries. Nothing is kept between calls: the registry is the only thing changed.
 */
#include "game/character/CharacterComponents.h"

#include "engine/ComponentRegistry.h"
#include "game/character/CharacterAI.h"
#include "game/character/CharacterAnimation.h"
#include "game/character/CharacterBeadBasket.h"
#include "game/character/CharacterControl.h"
#include "game/character/CharacterEmoticon.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterInventory.h"
#include "game/character/CharacterMovement.h"
#include "game/character/CharacterName.h"
#include "game/character/CharacterScore.h"
#include "game/character/CharacterSkin.h"
#include "game/character/CharacterStat.h"
#include "game/character/CharacterState.h"
#include "game/character/SkinApplier.h"
#include "game/presentation/AnimationEventReceiver.h"
#include "game/presentation/IKSettings.h"
#include "game/combat/WeaponComponents.h"

namespace quillet {

// The names are string literals, separate from the template arguments, so renaming a class does
// not change the name it is registered under. Whoever renames one has to change the other by hand
// if the two are to go on matching.
void RegisterCharacterComponents(ComponentRegistry& r) {
    r.Register<CharacterState>("CharacterState");
    r.Register<CharacterHealth>("CharacterHealth");
    r.Register<CharacterScore>("CharacterScore");
    r.Register<CharacterStat>("CharacterStat");
    r.Register<CharacterName>("CharacterName");
    r.Register<CharacterSkin>("CharacterSkin");
    r.Register<SkinApplier>("SkinApplier");
    r.Register<CharacterEmoticon>("CharacterEmoticon");
    r.Register<CharacterMovement>("CharacterMovement");
    r.Register<CharacterControl>("CharacterControl");
    r.Register<CharacterInventory>("CharacterInventory");
    // The character template carries its weapons.
    RegisterWeaponComponents(r);
    // Placeholders until their issues land.
    r.Register<CharacterAnimation>("CharacterAnimation");
    r.Register<CharacterAI>("CharacterAI");
    r.Register<CharacterBeadBasket>("CharacterBeadBasket");
    r.Register<IKSettings>("IKSettings");
    r.Register<AnimationEventReceiver>("AnimationEventReceiver");
}

}  // namespace quillet
