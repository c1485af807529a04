/*
 * Turns the match enumerations into fixed text, one switch per type. The views point at string
 * literals, so they stay valid for the whole run and need no copying. The switches have no
 * default: compilers that check enumeration switches can then point at an enumerator without a
 * case.
 */
#include "game/match/MatchTypes.h"

namespace quillet {

std::string_view GameplayModeName(GameplayModeType mode) {
    switch (mode) {
        case GameplayModeType::UNSET:
            return "UNSET";
        case GameplayModeType::F4A_DEATHMATCH:
            return "F4A_DEATHMATCH";
        case GameplayModeType::TEAM_DEATHMATCH:
            return "TEAM_DEATHMATCH";
        case GameplayModeType::F4A_IO:
            return "F4A_IO";
    }
    // Reached when an integer outside the enumerators was cast to the type, for example 7; the
    // fixed int32_t base lets the variable hold such a value.
    return "UNKNOWN";
}

std::string_view CharacterStateName(CharacterStateType state) {
    switch (state) {
        case CharacterStateType::RESPAWNING:
            return "RESPAWNING";
        case CharacterStateType::RESPAWNED:
            return "RESPAWNED";
        case CharacterStateType::ALIVE:
            return "ALIVE";
        case CharacterStateType::ON_MECH:
            return "ON_MECH";
        case CharacterStateType::DYING:
            return "DYING";
        case CharacterStateType::DEAD:
            return "DEAD";
        // NONE is 6 here, not 0 as in the team and timer types, so a zeroed state prints
        // RESPAWNING.
        case CharacterStateType::NONE:
            return "NONE";
    }
    return "UNKNOWN";
}

std::string_view CharacterTeamName(CharacterTeamType team) {
    switch (team) {
        case CharacterTeamType::NONE:
            return "NONE";
        case CharacterTeamType::TEAM_1:
            return "TEAM_1";
        case CharacterTeamType::TEAM_2:
            return "TEAM_2";
    }
    return "UNKNOWN";
}

std::string_view AttackMethodName(AttackMethod method) {
    switch (method) {
        case AttackMethod::DEFAULT:
            return "DEFAULT";
        case AttackMethod::FALL:
            return "FALL";
        case AttackMethod::EXPLOSION:
            return "EXPLOSION";
        case AttackMethod::MINE:
            return "MINE";
        case AttackMethod::TURRET:
            return "TURRET";
    }
    return "UNKNOWN";
}

std::string_view TimerModeName(TimerModeType mode) {
    switch (mode) {
        case TimerModeType::NONE:
            return "NONE";
        case TimerModeType::WAITING_OTHERS:
            return "WAITING_OTHERS";
        case TimerModeType::READY_FOR_FIGHT:
            return "READY_FOR_FIGHT";
        case TimerModeType::FIGHTING:
            return "FIGHTING";
        case TimerModeType::ENDING:
            return "ENDING";
    }
    return "UNKNOWN";
}

}  // namespace quillet
