#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/navigation/NavMeshPath.h"
#include "game/character/CharacterState.h"

namespace quillet {

class Machine;
class UIViewPauseMenu;

/// Plays the local hero like a person would: it takes the bot's decisions (the nearest enemy it
/// can walk to, the distance to keep, where it last saw the enemy, short bursts of fire in
/// range) and feeds them into the machine's virtual input, the way the joysticks and the fire
/// button do, so the hero's own control moves it. In the io mode it walks to a nearby bead when
/// no enemy is close, and it picks one of the skills the level-up offer presents. It never
/// writes the character itself. Switched on and off with setEnabled; headless clients and soak
/// tests attach it with Attach.
class AutoplayDriver : public Component {
public:
    /// How far the hero looks for beads when no enemy is within `enemyCloseDistance`.
    float beadSearchDistance = 20.0f;
    float enemyCloseDistance = 20.0f;
    /// The path to the current goal is planned again this often (seconds).
    float replanPeriod = 0.5f;
    /// A wander point is this far away at most.
    float wanderDistance = 8.0f;

    /// How many times a match the driver takes the io death menu's offer to come back (a
    /// watched advert); at any later death it quits the match from the menu.
    int ioRevives = 1;
    /// Seconds the driver reads the death menu before it answers, as a person would.
    float menuAnswerDelay = 2.0f;
    /// Fight seconds at which the hero dies for certain (lethal damage), ascending; a hero that
    /// is down then dies at its next chance.
    std::vector<double> scriptedDeaths;

    /// "30,75.5" -> {30, 75.5} (empty text: none); false for anything but ascending
    /// non-negative seconds.
    static bool ParseDeaths(const std::string& text, std::vector<double>& out);

    /// The machine's driver, made on a persistent object the first time.
    static AutoplayDriver& Attach(Machine& machine);

    /// The hero being driven, if any.
    CharacterState* hero() const { return hero_.get(); }
    CharacterState* target() const { return target_.get(); }

    void Update() override;
    void OnDisable() override;

private:
    CharacterState* FindHero();
    void Decide(CharacterState& hero);
    bool HeadForBead(const Vec3& at);
    void Wander(const Vec3& at, const Vec3& forward);
    void SetGoal(const Vec3& goal, float stoppingDistance);
    Vec3 NextMove(const Vec3& at);
    void ChooseSkill();
    void AnswerDeathMenu();
    void ApplyScriptedDeath(CharacterState& hero);
    void Feed(const Vec3& move, const Vec3& aim, bool fire);

    Ref<CharacterState> hero_;
    Ref<UIViewPauseMenu> menu_;
    int revivesLeft_ = 0;
    double menuSeenFor_ = 0;
    size_t nextDeath_ = 0;
    Ref<GameObject> deathsMatch_;  // the match scene's time controller the deaths count in
    Ref<CharacterState> target_;
    float targetDistance_ = 0.0f;
    Vec3 aimPoint_{0.0f};
    Vec3 goal_{0.0f};
    bool hasGoal_ = false;
    float stoppingDistance_ = 0.0f;
    NavMeshPath path_;
    size_t corner_ = 0;
    double nextSearch_ = 0.0, nextAim_ = 0.0, nextWeaponCheck_ = 0.0, nextPlan_ = 0.0;
    double fireUntil_ = -1.0;
};

}  // namespace quillet
