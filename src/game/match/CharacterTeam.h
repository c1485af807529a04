#pragma once

#include "game/match/MatchTypes.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class CharacterState;

/// A character's team, cached from the owner's "team" entry (written by the master client).
class CharacterTeam : public NetworkBehaviour {
public:
    CharacterTeamType team = CharacterTeamType::NONE;
    /// Set on a bot about to be removed, so that assignment ignores it.
    bool ShouldNotAssignedToAnyTeam = false;

    /// The cached team; NONE is re-read from the owner's table on every access.
    CharacterTeamType Team();
    /// Stores the team and writes it into the owner's table, whoever the owner is.
    void SetTeam(CharacterTeamType newTeam);
    int characterID() const { return characterId_; }
    /// The character's nickname (for logs), or its object's name before it has one.
    std::string DisplayName() const;

    void OnNetworkInstantiate(const InstantiateInfo& info) override;
    void OnPlayerPropertiesUpdate(RoomMember member, const room::PropertyTable& changed) override;
    void OnDestroy() override;

private:
    int characterId_ = 0;
};

}  // namespace quillet
