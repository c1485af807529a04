/*
 * Answers the HUD's questions about the local player by looking them up afresh on each call, with
 * nothing cached. A missing service, component or manager yields null, NONE or UNSET, so callers
 * can ask before a match is set up.
 */
#include "game/hud/HudLocal.h"

#include "engine/Machine.h"
#include "game/character/CharacterState.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/match/CharacterTeam.h"
#include "services/room/RoomService.h"

namespace quillet {

RoomService* HudLocal::Room(Machine& machine) {
    return machine.services().Get<RoomService>();
}

CharacterState* HudLocal::Hero(Machine& machine) {
    RoomService* r = Room(machine);
    // The local member is asked for only once the service exists and reports being in a room.
    if (!r || !r->inRoom()) return nullptr;
    return CharacterState::GetCharacterWithPlayerAndCharacterId(machine, r->localMember(), 0);
}

CharacterTeamType HudLocal::TeamOf(CharacterState* character) {
    if (!character) return CharacterTeamType::NONE;
    auto* team = character->GetComponent<CharacterTeam>();
    return team ? team->Team() : CharacterTeamType::NONE;
}

GameplayModeType HudLocal::Mode(Machine& machine) {
    auto* net = RealtimeNetworkManager::Instance(machine);
    return net ? net->GameplayMode() : GameplayModeType::UNSET;
}

}  // namespace quillet
