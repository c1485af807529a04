#pragma once

#include <memory>

#include "game/character/CharacterState.h"
#include "game/match/MatchTypes.h"
#include "support/TestWorld.h"

namespace quillet {

/// One machine in a loopback room on the small bot arena (a floor, a platform no path reaches,
/// a ledge reached only across a link), with what characters need around them in a match.
struct BotWorld {
    explicit BotWorld(GameplayModeType mode = GameplayModeType::F4A_DEATHMATCH);
    ~BotWorld();

    Machine& machine() { return world_->machine(0); }
    /// Creates a character (the hero for id 0, a bot otherwise) placed as the spawner does.
    CharacterState* Spawn(int characterId, const Vec3& position);
    /// A bot that stands where it is (it still thinks, but its agent does not walk).
    CharacterState* SpawnStill(int characterId, const Vec3& position);
    /// Steps until every given character is alive.
    bool UntilAlive(std::initializer_list<CharacterState*> characters);
    void StepSeconds(double s) { world_->StepSeconds(s); }
    bool StepUntil(const std::function<bool()>& done, double maxSeconds) {
        return world_->StepUntil(done, maxSeconds);
    }

private:
    std::unique_ptr<test::TestWorld> world_;
};

}  // namespace quillet
