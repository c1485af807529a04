#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/character/CharacterHealth.h"
#include "game/character/CharacterInstantiationData.h"
#include "game/character/CharacterState.h"
#include "game/match/MatchTypes.h"
#include "support/TestWorld.h"

namespace quillet {

class KillFeed;
class TimeController;

/// Machines in one loopback room, each with what a character meets in a match: a floor, the
/// kill feed and floating HUD stand-ins, the bot name pool, a team controller, and the match
/// clock and mode on a switched-off object, so a test sets the phase itself.
struct CharacterWorld {
    struct Options {
        int machines = 1;
        GameplayModeType mode = GameplayModeType::F4A_DEATHMATCH;
        std::vector<std::string> botNames = {"Ajax#6305", "Blitz#3471", "Cobalt#7468",
                                             "Dagger#1791"};
        double frameTime = 1.0 / 50.0;
        /// Machines from this index on connect but join only when a test calls Join.
        int joinLaterFrom = 1000;
    };

    explicit CharacterWorld(Options options);
    ~CharacterWorld();

    test::TestWorld& world() { return *world_; }
    /// Machine i joins the room and catches up with it.
    void Join(int i);
    Machine& machine(int i) { return world_->machine(i); }
    RoomService& room(int i);
    RoomMember member(int i) { return room(i).localMember(); }
    /// Member i as machine j knows it.
    RoomMember MemberSeenBy(int j, int i);

    /// The match phase on every machine.
    void SetPhase(TimerModeType phase);
    TimeController& Timer(int i);
    KillFeed& Feed(int i);

    /// Machine i creates a character (its hero for id 0, a bot otherwise) and places it as the
    /// spawner does: full health, at the position.
    CharacterState* Spawn(int i, int characterId, const Vec3& position = {0, 0, 0},
                          CharacterInstantiationData data = {});
    /// Machine j's copy of a character.
    CharacterState* CopyOn(int j, const CharacterState& c);
    void Step(int frames = 1) { world_->Step(frames); }
    void StepSeconds(double s) { world_->StepSeconds(s); }
    bool StepUntil(const std::function<bool()>& done, double maxSeconds) {
        return world_->StepUntil(done, maxSeconds);
    }

private:
    std::unique_ptr<test::TestWorld> world_;
    Options options_;
};

/// Watches a character's state reports on one machine, with the simulated time of each.
struct StateLog {
    std::vector<std::pair<CharacterStateType, double>> entries;
};

}  // namespace quillet
