/*
 * Gives typed access to a character's score, bead, kill, death and assist counters and its rating,
 * stored one integer per key in the owner's properties. The functions hold no state and pair a
 * setter with a getter on the same key: kills of character 3 are written to and read from
 * score_kill3. A setter overwrites the value, so adding to a counter means reading it first and
 * writing the sum.
 */
#pragma once

#include "game/match/CharacterEntry.h"
#include "game/match/PlayerPropertyKeys.h"

namespace quillet {

/// The score counters and rating of a character.
struct ScoreExtensions {
    static constexpr const char* scoreKey = PlayerPropertyKeys::score;
    static constexpr const char* beadCountKey = PlayerPropertyKeys::scoreBead;
    static constexpr const char* killCountKey = PlayerPropertyKeys::scoreKill;
    static constexpr const char* dieCountKey = PlayerPropertyKeys::scoreDie;
    static constexpr const char* assistCountKey = PlayerPropertyKeys::scoreAssist;
    static constexpr const char* eloKey = PlayerPropertyKeys::elo;
    // Rating of a character without an mmr_elo entry. SpawnController writes one for character 0
    // and none for the bots it spawns. It equals the default of BattleResult::elo.
    static constexpr int kDefaultElo = 1500;

    static void SetScore(const RoomMember& p, int id, int v) {
        CharacterEntry::Write(p, scoreKey, id, v);
    }
    static int GetScore(const RoomMember& p, int id) {
        return CharacterEntry::Read(p, scoreKey, id, 0);
    }
    static void SetBeadCount(const RoomMember& p, int id, int v) {
        CharacterEntry::Write(p, beadCountKey, id, v);
    }
    static int GetBeadCount(const RoomMember& p, int id) {
        return CharacterEntry::Read(p, beadCountKey, id, 0);
    }
    static void SetKillCount(const RoomMember& p, int id, int v) {
        CharacterEntry::Write(p, killCountKey, id, v);
    }
    static int GetKillCount(const RoomMember& p, int id) {
        return CharacterEntry::Read(p, killCountKey, id, 0);
    }
    static void SetDieCount(const RoomMember& p, int id, int v) {
        CharacterEntry::Write(p, dieCountKey, id, v);
    }
    static int GetDieCount(const RoomMember& p, int id) {
        return CharacterEntry::Read(p, dieCountKey, id, 0);
    }
    static void SetAssistCount(const RoomMember& p, int id, int v) {
        CharacterEntry::Write(p, assistCountKey, id, v);
    }
    static int GetAssistCount(const RoomMember& p, int id) {
        return CharacterEntry::Read(p, assistCountKey, id, 0);
    }
    static void SetElo(const RoomMember& p, int id, int v) {
        CharacterEntry::Write(p, eloKey, id, v);
    }
    static int GetElo(const RoomMember& p, int id) {
        return CharacterEntry::Read(p, eloKey, id, kDefaultElo);
    }
};

}  // namespace quillet
