#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/backend/SqlStore.h"
#include "server/backend/TimeFormat.h"
#include "services/backend/wire/BackendRecords.h"

namespace quillet::backendd {

inline constexpr const char* kBestScore = "score_offline";
inline constexpr const char* kRating = "mmr_elo";

struct StatisticInfo {
    std::string name;
    long long version = 0;
    std::string resetPeriod;  ///< "never" or "weekly"
    std::optional<UnixMillis> nextReset;
};

/// A player's place in one statistic's current season (no value: not ranked yet).
struct Standing {
    long long version = 0;
    std::optional<long long> value;
    long long reachedSeq = 0;
};

/// Statistics with versions: a reset starts a new version (the old one's values stay, for the
/// weekly reward). Ranking is by value, highest first; equal values rank by who reached the
/// value first, which a store-wide sequence number records.
class Leaderboards {
public:
    /// Creates the statistics the game uses when missing.
    static void Define(StoreTransaction& tx, UnixMillis now);
    static std::optional<StatisticInfo> Info(StoreTransaction& tx, const std::string& name,
                                             std::optional<RowLock> lock = std::nullopt);
    /// The player's standing in each named statistic's current season, read in one statement;
    /// statistics that are not defined are left out.
    static std::map<std::string, Standing> Standings(StoreTransaction& tx,
                                                     const std::vector<std::string>& names,
                                                     const std::string& playerId);
    static std::optional<long long> Value(StoreTransaction& tx, const std::string& name,
                                          long long version, const std::string& playerId);
    /// Sets the value; the tie-break sequence moves only when the value changes.
    static void Set(StoreTransaction& tx, const std::string& name, long long version,
                    const std::string& playerId, long long value);
    /// Set, from a standing just read: answers the standing as stored.
    static Standing Set(StoreTransaction& tx, const std::string& name, const Standing& standing,
                        const std::string& playerId, long long value);
    /// Set, from a standing just read, then the count of its position (read with Position),
    /// sent to travel with what comes next.
    static Prefetched SetAndSendPosition(StoreTransaction& tx, const std::string& name,
                                         const Standing& standing, const std::string& playerId,
                                         long long value);
    /// Set, from a standing just read, for a caller that does not need the standing back: the
    /// write is sent without waiting for it.
    static void Record(StoreTransaction& tx, const std::string& name, const Standing& standing,
                       const std::string& playerId, long long value);
    /// Zero-based position the player holds, or would hold after everyone ranked.
    static int Position(StoreTransaction& tx, const std::string& name, long long version,
                        const std::string& playerId);
    /// Position from a standing the caller holds: one count.
    static int Position(StoreTransaction& tx, const std::string& name, const Standing& standing);
    /// That count sent to travel with what comes next, and the position read from it.
    static Prefetched SendPosition(StoreTransaction& tx, const std::string& name,
                                   const Standing& standing);
    static int Position(StoreTransaction& tx, const Prefetched& count);
    static std::vector<backend::LeaderboardEntry> Top(StoreTransaction& tx, const std::string& name,
                                                      long long version, int start, int count);
    /// Entries around the player, always including the player's own (value 0 without one).
    static std::vector<backend::LeaderboardEntry> Around(StoreTransaction& tx,
                                                         const std::string& name, long long version,
                                                         const std::string& playerId, int count);
    /// Starts the next version now; weekly statistics also get their next reset time.
    static bool Reset(StoreTransaction& tx, const std::string& name, UnixMillis now);
    /// Resets every statistic whose reset time has passed (once, however long ago); returns how
    /// many were reset.
    static int ApplyDueResets(StoreTransaction& tx, UnixMillis now);
    /// The earliest pending reset time, if any.
    static std::optional<UnixMillis> NextDueReset(StoreTransaction& tx);
};

}  // namespace quillet::backendd
