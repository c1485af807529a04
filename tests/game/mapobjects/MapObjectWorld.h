#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/character/CharacterState.h"
#include "game/match/MatchTypes.h"
#include "support/TestWorld.h"

namespace quillet {

class ComponentRegistry;

/// Machines in one loopback room on the map-objects test map: three explosive-prop points (two
/// close together, one far), a medical-kit point, three random-box points, a door and a
/// springboard, plus what characters need (a floor, the kill feed and HUD stand-ins, a team
/// controller, the match clock in its fighting phase). Machine 0 creates the room and is master.
struct MapObjectWorld {
    struct Options {
        int machines = 1;
        GameplayModeType mode = GameplayModeType::F4A_DEATHMATCH;
        /// More scenes of the test content loaded with the map.
        std::vector<std::string> extraScenes;
        /// More component types those scenes need.
        std::function<void(ComponentRegistry&)> registerMore;
    };

    static Options Machines(int machines) {
        Options o;
        o.machines = machines;
        return o;
    }

    explicit MapObjectWorld(Options options);
    ~MapObjectWorld();

    Machine& machine(int i) { return world_->machine(i); }
    RoomService& room(int i);
    RoomMember member(int i) { return room(i).localMember(); }

    /// Machine i's character (hero for id 0), full health, standing at the position.
    CharacterState* Spawn(int i, int characterId, const Vec3& position);
    /// Machine j's copy of a character.
    CharacterState* CopyOn(int j, const CharacterState& c);
    /// Puts an owned character somewhere else at once.
    void Place(CharacterState& c, const Vec3& position);

    void Step(int frames = 1) { world_->Step(frames); }
    void StepSeconds(double s) { world_->StepSeconds(s); }
    bool StepUntil(const std::function<bool()>& done, double maxSeconds) {
        return world_->StepUntil(done, maxSeconds);
    }

    /// Every live component of a type on machine i.
    template <typename T>
    std::vector<T*> All(int i) {
        std::vector<T*> out;
        for (T* t : machine(i).scenes().template FindObjectsOfType<T>())
            if (!t->isDestroyed()) out.push_back(t);
        return out;
    }

private:
    std::unique_ptr<test::TestWorld> world_;
    Options options_;
};

}  // namespace quillet
