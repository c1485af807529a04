/*
 * Keeps a character's team in step with its owner's replicated entry. The spawn data supplies the
 * character id that selects the entry; property updates refresh the cache, and Team() fills it on
 * demand while it is NONE.
 */
#include "game/match/CharacterTeam.h"

#include "engine/Machine.h"
#include "game/character/CharacterName.h"
#include "game/hud/UIViewScoreList.h"
#include "game/match/TeamController.h"
#include "game/match/TeamExtension.h"
#include "services/room/NetworkView.h"

namespace quillet {

CharacterTeamType CharacterTeam::Team() {
    if (team != CharacterTeamType::NONE) return team;
    NetworkView* v = view();
    if (!v) return team;
    team = TeamExtension::GetTeam(v->owner(), characterId_);
    return team;
}

void CharacterTeam::SetTeam(CharacterTeamType newTeam) {
    team = newTeam;
    if (NetworkView* v = view()) TeamExtension::SetTeam(v->owner(), characterId_, newTeam);
}

std::string CharacterTeam::DisplayName() const {
    if (auto* n = GetComponent<CharacterName>(); n && !n->NickName().empty()) return n->NickName();
    return gameObject().name();
}

void CharacterTeam::OnNetworkInstantiate(const InstantiateInfo& info) {
    // SpawnController puts the character id third, after the skin and stat maps. It must be stored
    // before AssignTeam runs, since it is part of the team key.
    if (info.data.size() > 2)
        if (const int32_t* id = info.data[2].get<int32_t>()) characterId_ = *id;
    if (auto* tc = TeamController::Instance(machine())) tc->AssignTeam();
}

void CharacterTeam::OnPlayerPropertiesUpdate(RoomMember member,
                                             const room::PropertyTable& changed) {
    NetworkView* v = view();
    if (!v || member != v->owner()) return;
    // For character 3 the update must contain "team3", so another character of the same owner
    // changing team leaves this cache alone.
    if (!changed.Contains(CharacterEntry::Key(TeamExtension::teamKey, characterId_))) return;
    team = TeamExtension::GetTeam(member, characterId_);
}

void CharacterTeam::OnDestroy() {
    for (auto* list : machine().scenes().FindObjectsOfType<UIViewScoreList>())
        list->OnCharacterTeamDestroyed();
}

}  // namespace quillet
