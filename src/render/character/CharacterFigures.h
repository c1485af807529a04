#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "render/DrawList.h"
#include "render/Materials.h"
#include "render/character/FigurePart.h"
#include "render/character/RagDoll.h"

namespace quillet {
class CharacterState;
class GameObject;
}  // namespace quillet

namespace quillet::render {

/// Draws every character of the machine as a figure: a humanoid dressed by its skin (the
/// material colour on the clothes, the head and back parts the skin applier hung on the
/// nodes), posed from its animator (run cycle from "Forward", "Right" and "Speed" in real time,
/// the kick of a shot, the flinch of a hit, the hold of each weapon kind and the lift of a
/// swap), holding its weapon where the hands go, riding a mech with its guns, inside its shield
/// while shielded, falling as a rag doll while dying and gone while dead or respawning. The
/// character's own stand-in renderers (body, mech, shield, weapons, skin parts) go into
/// `handled`.
///
/// Under each living character lies its team mark, a ring in the look the materials give
/// ("ring_own", "ring_ally", "ring_enemy"), drawn from the marks its FollowingHUDTeamGuideLine
/// shows: the ally mark in the ally look (the own character's in the brighter own one), the
/// enemy mark in the enemy look, and the shooting mark as an arrow on the ring where it aims. The
/// figure carries a rim light in its ring's colour, and a gun's shot a muzzle flash that lights
/// what is near.
class CharacterFigures final : public DrawCollector {
public:
    /// What the last frame made of one character (for tests and tools).
    struct FigureView {
        float runPhase = 0.0f;
        bool onMech = false;
        bool ragdoll = false;
        std::vector<FigurePart> parts;

        const FigurePart* Part(FigurePartId id) const;
    };

    void Collect(Machine& machine, double realTime, DrawList& out) override;

    /// The figure of the character whose root object has this id, or null when it is not in
    /// the machine any more.
    const FigureView* Figure(uint64_t objectId) const;
    size_t figureCount() const { return figures_.size(); }

private:
    struct State {
        bool started = false;
        double lastTime = 0.0;
        float runPhase = 0.0f;
        float walkPhase = 0.0f;
        int fireSeen = 0;
        int hitSeen = 0;
        int swapSeen = 0;
        int weaponSeen = -1;
        float sinceFire = 1e3f;
        float sinceHit = 1e3f;
        float sinceSwap = 1e3f;
        bool mechFlashSide = false;
        std::optional<RagDoll> ragdoll;
        FigureView view;
    };

    enum class Relation { Own, Ally, Enemy };
    /// What a character is to the local player, as its guide marks show; none before its side
    /// is known (no ring then).
    static std::optional<Relation> RelationOf(Machine& machine, CharacterState& character);

    void CollectOne(CharacterState& character, State& state, float dt, double realTime,
                    DrawList& out);
    void Mark(CharacterState& character, const State& state, size_t firstItem, DrawList& out);
    static void Flash(State& state, DrawList& out);
    static void Notice(CharacterState& character, State& state, float dt);
    std::vector<FigurePart> Pose(CharacterState& character, State& state, float dt,
                                 double realTime) const;

    std::unordered_map<uint64_t, State> figures_;
    MaterialTable materials_;
    double lastRealTime_ = 0.0;
};

}  // namespace quillet::render
