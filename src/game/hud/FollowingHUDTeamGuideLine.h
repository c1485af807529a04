#pragma once

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "game/match/CharacterTeam.h"

namespace quillet {

class CharacterState;

/// The team marks under a character, the one place that tells the renderer whose mark to draw.
/// An ally shows the ally mark and hides the enemy mark; anyone else shows the enemy mark and
/// hides the ally and shooting marks. In a team match an ally is a character of the local
/// player's own character's team, decided again every frame once both teams are known; in the
/// other modes it is the local player's own character alone, decided once. An ally that fired in
/// the last `shootingTime` seconds shows the shooting mark.
class FollowingHUDTeamGuideLine : public Component {
public:
    Ref<GameObject> allyGuide, enemyGuide, shootingGuide;
    /// The character's own team component, set up with the character.
    Ref<CharacterTeam> targetCharacterTeam;
    /// The local player's own character's team component, fetched on first use.
    Ref<CharacterTeam> local0thCharacterTeam;
    bool isColorAssigned = false;
    float shootingTime = 0.6f;

    static void Describe(Fields<FollowingHUDTeamGuideLine>& f) {
        f.add("allyGuide", &FollowingHUDTeamGuideLine::allyGuide)
            .add("enemyGuide", &FollowingHUDTeamGuideLine::enemyGuide)
            .add("shootingGuide", &FollowingHUDTeamGuideLine::shootingGuide)
            .add("targetCharacterTeam", &FollowingHUDTeamGuideLine::targetCharacterTeam)
            .add("shootingTime", &FollowingHUDTeamGuideLine::shootingTime);
    }

    /// Which marks show now (none before the character's side is known).
    static bool Shown(const Ref<GameObject>& mark) { return mark && mark->activeSelf(); }
    bool allyShown() const { return Shown(allyGuide); }
    bool enemyShown() const { return Shown(enemyGuide); }
    bool shootingShown() const { return Shown(shootingGuide); }

    void Awake() override;
    void LateUpdate() override;

private:
    void Assign(bool ally);
    void NoticeShots(CharacterState& character);

    int fireSeen_ = -1;
    float sinceFire_ = 1e9f;
};

}  // namespace quillet
