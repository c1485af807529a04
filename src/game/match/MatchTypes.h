#pragma once

#include <cstdint>
#include <string_view>

namespace quillet {

/// The match mode, chosen before matchmaking and stored in the room as "C1".
enum class GameplayModeType : int32_t {
    UNSET = 0,
    F4A_DEATHMATCH = 1,
    TEAM_DEATHMATCH = 2,
    F4A_IO = 3
};

/// The life cycle of one character.
enum class CharacterStateType : int32_t {
    RESPAWNING = 0,
    RESPAWNED = 1,  // also what a character without a state entry reads
    ALIVE = 2,
    ON_MECH = 3,
    DYING = 4,
    DEAD = 5,
    NONE = 6,  // not known yet; never written
};

enum class CharacterTeamType : int32_t { NONE = 0, TEAM_1 = 1, TEAM_2 = 2 };

/// How a hit was dealt.
enum class AttackMethod : int32_t { DEFAULT = 0, FALL = 1, EXPLOSION = 2, MINE = 3, TURRET = 4 };

/// The phase of the match clock.
enum class TimerModeType : int32_t {
    NONE = 0,
    WAITING_OTHERS = 1,
    READY_FOR_FIGHT = 2,
    FIGHTING = 3,
    ENDING = 4,
};

enum class BeadType : int32_t { EXP = 0, HP = 1 };

enum class EmoticonType : int32_t { NONE = 0, HAPPY = 1, ANGRY = 2, SAD = 3, SURPRISED = 4 };

/// How many values the enumerations that remote calls carry have; a received value outside
/// 0 .. count - 1 is refused.
constexpr int32_t EnumValueCount(AttackMethod) {
    return static_cast<int32_t>(AttackMethod::TURRET) + 1;
}
constexpr int32_t EnumValueCount(EmoticonType) {
    return static_cast<int32_t>(EmoticonType::SURPRISED) + 1;
}

std::string_view GameplayModeName(GameplayModeType mode);
std::string_view CharacterStateName(CharacterStateType state);
std::string_view CharacterTeamName(CharacterTeamType team);
std::string_view AttackMethodName(AttackMethod method);
std::string_view TimerModeName(TimerModeType mode);

/// At most this many characters share a room (heroes and bots); character ids run 0..7.
inline constexpr int kNumberOfPlayers = 8;

/// One integer naming a character room-wide: member id × 100 + character id; 0 is nobody.
inline constexpr int32_t CharacterKey(int32_t memberId, int32_t characterId) {
    return memberId * 100 + characterId;
}

}  // namespace quillet
