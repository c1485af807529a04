/*
 * Collects the strings by which the game addresses replicated data: entries in a member's player
 * properties, the room's own properties, and remote calls. The accessor structs take their keys
 * from here, so writer and reader agree on the spelling. Changing a value changes what is
 * exchanged between machines, and members with different spellings would no longer find each
 * other's entries.
 */
#pragma once

namespace quillet {

/// Base names of the per-character entries in a member's player properties.
struct PlayerPropertyKeys {
    // A base is not a full key: CharacterEntry::Key adds the character id, so hp for character 3
    // becomes hp3.
    static constexpr const char* hp = "hp";
    static constexpr const char* hpAdditional = "hp_additional";
    static constexpr const char* inventory = "inventory";
    static constexpr const char* score = "score";
    static constexpr const char* scoreBead = "score_bead";
    static constexpr const char* scoreKill = "score_kill";
    static constexpr const char* scoreDie = "score_die";
    static constexpr const char* scoreAssist = "score_assist";
    // A missing entry reads as 1500, not 0 as with the score counters; see
    // ScoreExtensions::kDefaultElo.
    static constexpr const char* elo = "mmr_elo";
    static constexpr const char* state = "state";
    static constexpr const char* team = "team";
    /// A bot's name as its owner drew it (text); the other members show it.
    static constexpr const char* botName = "bot_name";
};

/// Room property keys.
struct RoomPropertyKeys {
    static constexpr const char* tier = "C0";
    static constexpr const char* mode = "C1";
    static constexpr const char* map = "map";
    static constexpr const char* startTime = "start_time";
    // Holds a TimerModeType as an int32_t; ScoreBoardController reports the start on FIGHTING and
    // saves the result on ENDING.
    static constexpr const char* timerMode = "timer_mode";
    static constexpr const char* team1Score = "team_1_score";
    static constexpr const char* team2Score = "team_2_score";
    /// Followed by the turret's number in decimal.
    static constexpr const char* turretOwnerPrefix = "strurcture_turret_owner_";
};

/// Names of the remote calls.
struct RemoteCallNames {
    static constexpr const char* ReduceHP = "RPCReduceHP";
    static constexpr const char* ReduceHPByDeadZone = "RPCReduceHPByDeadZone";
    static constexpr const char* GetKnockback = "RPCGetKnockback";
    static constexpr const char* AddHP = "RPCAddHP";
    static constexpr const char* AddKillCount = "RPCAddKillCount";
    static constexpr const char* AddAssistCount = "RPCAddAssistCount";
    static constexpr const char* UpdateKillFeed = "RPCUpdateKillFeed";
    static constexpr const char* IncrementTeamScore = "RPCIncrementTeamScore";
    static constexpr const char* AddAmmo = "RPCAddAmmo";
    static constexpr const char* UseWeaponGenerateProjectile = "RPCUseWeaponGenerateProjectile";
    static constexpr const char* SetEmoticon = "RPCSetEmoticon";
    static constexpr const char* DetonateExplosive = "RPCDetonateExplosive";
    static constexpr const char* ClaimPickup = "RPCClaimPickup";
};

}  // namespace quillet
