/*
 * Shows the marks under a character according to its side and its recent shots. Awake hides them
 * all; each LateUpdate then takes note of new shots, settles the side where it can, and last sets
 * the shooting mark. That order matters, because the last step relies on the ally mark chosen just
 * before it and on the time since the latest shot.
 */
#include "game/hud/FollowingHUDTeamGuideLine.h"

#include "engine/Machine.h"
#include "game/character/CharacterAnimation.h"
#include "game/character/CharacterState.h"
#include "game/hud/HudLocal.h"
#include "game/match/CharacterTeam.h"

namespace quillet {

namespace {
void SetShown(const Ref<GameObject>& mark, bool on) {
    if (mark && mark->activeSelf() != on) mark->SetActive(on);
}
}  // namespace

void FollowingHUDTeamGuideLine::Awake() {
    // Nothing shows until the character's side is known.
    for (const Ref<GameObject>* mark : {&allyGuide, &enemyGuide, &shootingGuide})
        SetShown(*mark, false);
}

void FollowingHUDTeamGuideLine::Assign(bool ally) {
    SetShown(allyGuide, ally);
    SetShown(enemyGuide, !ally);
    // LateUpdate touches the shooting mark only while the ally mark shows, so one left on from
    // before a side change has to be hidden here.
    if (!ally) SetShown(shootingGuide, false);
    isColorAssigned = true;
}

void FollowingHUDTeamGuideLine::NoticeShots(CharacterState& character) {
    sinceFire_ += machine().clock().deltaTime();
    CharacterAnimation* animation = character.characterAnimation.get();
    // Shots are found by comparing the running "Fire" trigger count with the last one seen. A rise
    // from 4 to 6 within a frame restarts the timer once.
    int fired = animation ? animation->TriggerCount("Fire") : 0;
    // Shots from before the character was first seen are not shown.
    if (fireSeen_ >= 0 && fired > fireSeen_) sinceFire_ = 0.0f;
    fireSeen_ = fired;
}

void FollowingHUDTeamGuideLine::LateUpdate() {
    Machine& m = machine();
    auto* character = GetComponent<CharacterState>();
    if (!character) return;
    NoticeShots(*character);
    CharacterState* hero = HudLocal::Hero(m);
    if (HudLocal::Mode(m) == GameplayModeType::TEAM_DEATHMATCH) {
        if (!local0thCharacterTeam && hero)
            local0thCharacterTeam = hero->GetComponent<CharacterTeam>();
        CharacterTeam* mine = local0thCharacterTeam.get();
        CharacterTeam* theirs = targetCharacterTeam.get();
        CharacterTeamType myTeam = mine ? mine->Team() : CharacterTeamType::NONE;
        CharacterTeamType theirTeam = theirs ? theirs->Team() : CharacterTeamType::NONE;
        // While either team is still NONE the marks stay as they were, so two characters without a
        // team are not taken for allies.
        if (myTeam != CharacterTeamType::NONE && theirTeam != CharacterTeamType::NONE)
            Assign(myTeam == theirTeam);
    } else if (!isColorAssigned && hero) {
        Assign(hero == character);
    }
    // The timer is 0 on the frame a shot is noticed. With frames of 0.25 s and a limit of 0.6 the
    // mark shows at 0, 0.25 and 0.5, and goes at 0.75.
    if (isColorAssigned && allyShown()) SetShown(shootingGuide, sinceFire_ < shootingTime);
}

}  // namespace quillet
