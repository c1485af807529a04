/*
 * Stores statistic values per version and ranks players by counting the rows ahead of them. A
 * caller usually reads a Standing, writes through it, and gets a position from a count that can be
 * queued with other statements. Each changed value draws a fresh reach number, which breaks ties
 * in favour of the lower one. A reset only raises the version, so the new season starts without
 * values while the old rows remain. Everything runs in the caller's transaction, and nothing here
 * commits.
 */
#include "server/backend/Leaderboards.h"

#include <algorithm>

namespace quillet::backendd {

using backend::LeaderboardEntry;

namespace {

// Expects player id, display name and value in that order. The position is not in the row, so the
// caller supplies it.
LeaderboardEntry EntryFromRow(const SqlRow& row, int position) {
    LeaderboardEntry entry;
    entry.playFabId = row.Text(0);
    entry.displayName = row.Text(1);
    entry.statValue = static_cast<int>(row.Int(2));
    entry.position = position;
    return entry;
}

// Waits for the store's answer, so it costs a round trip; WriteValue avoids it where the number
// can be drawn inside the write.
long long NextSequence(StoreTransaction& tx) {
    auto row = tx.QueryOne(tx.NextReachStatement());
    return row ? row->Int(0) : 0;
}

}  // namespace

void Leaderboards::Define(StoreTransaction& tx, UnixMillis now) {
    // Each insert skips a name that exists, so running this again keeps current versions and reset
    // times.
    tx.Exec("INSERT INTO counters (name, value) VALUES ('reach', 0) ON CONFLICT (name) DO NOTHING");
    tx.Exec(
        "INSERT INTO statistics (name, version, reset_period, next_reset) VALUES (?, 0, 'never', "
        "NULL) ON CONFLICT (name) DO NOTHING",
        {std::string(kBestScore)});
    // The first deadline is set here because ApplyDueResets passes over rows whose next_reset is
    // null.
    tx.Exec(
        "INSERT INTO statistics (name, version, reset_period, next_reset) VALUES (?, 0, 'weekly', "
        "?) ON CONFLICT (name) DO NOTHING",
        {std::string(kRating), NextMondayMidnightUtc(now)});
}

std::optional<StatisticInfo> Leaderboards::Info(StoreTransaction& tx, const std::string& name,
                                                std::optional<RowLock> lock) {
    // The lock clause is the store's own text, added at the end of the statement; without a lock
    // the read is plain.
    auto row = tx.QueryOne(
        "SELECT name, version, reset_period, next_reset FROM statistics "
        "WHERE name = ?" +
            std::string(lock ? tx.Lock(*lock) : ""),
        {name});
    if (!row) return std::nullopt;
    StatisticInfo info{row->Text(0), row->Int(1), row->Text(2), std::nullopt};
    if (!row->IsNull(3)) info.nextReset = row->Int(3);
    return info;
}

std::optional<long long> Leaderboards::Value(StoreTransaction& tx, const std::string& name,
                                             long long version, const std::string& playerId) {
    auto row = tx.QueryOne(
        "SELECT value FROM statistic_values WHERE name = ? AND version = ? AND player_id = ?",
        {name, int64_t{version}, playerId});
    // No row means unranked, which is different from a stored value of 0.
    if (!row) return std::nullopt;
    return row->Int(0);
}

void Leaderboards::Set(StoreTransaction& tx, const std::string& name, long long version,
                       const std::string& playerId, long long value) {
    const auto current = Value(tx, name, version, playerId);
    // Returning before the draw keeps the old reach number, so reporting the same score again does
    // not cost the player a place among equals.
    if (current && *current == value) return;
    const long long seq = NextSequence(tx);
    if (current)
        tx.Send(
            "UPDATE statistic_values SET value = ?, reached_seq = ? "
            "WHERE name = ? AND version = ? AND player_id = ?",
            {int64_t{value}, int64_t{seq}, name, int64_t{version}, playerId});
    else
        tx.Send(
            "INSERT INTO statistic_values (name, version, player_id, value, reached_seq) "
            "VALUES (?, ?, ?, ?, ?)",
            {name, int64_t{version}, playerId, int64_t{value}, int64_t{seq}});
}

std::map<std::string, Standing> Leaderboards::Standings(StoreTransaction& tx,
                                                        const std::vector<std::string>& names,
                                                        const std::string& playerId) {
    std::map<std::string, Standing> out;
    // An empty IN list is not valid SQL.
    if (names.empty()) return out;
    // The left join keeps a defined statistic that has no value for this player, so the caller
    // still learns its version.
    std::string sql =
        "SELECT s.name, s.version, v.value, v.reached_seq FROM statistics s "
        "LEFT JOIN statistic_values v ON v.name = s.name AND v.version = s.version "
        "AND v.player_id = ? WHERE s.name IN (?";
    // The text already holds the first placeholder, so three names add two more.
    for (size_t i = 1; i < names.size(); ++i) sql += ", ?";
    sql += ")";
    // The player id goes first because its placeholder, in the join, comes before those of the
    // names.
    std::vector<SqlValue> params{playerId};
    for (const auto& name : names) params.emplace_back(name);
    for (const auto& row : tx.Query(sql, params)) {
        Standing standing;
        standing.version = row.Int(1);
        if (!row.IsNull(2)) standing.value = row.Int(2);
        standing.reachedSeq = row.Int(3);
        out[row.Text(0)] = standing;
    }
    return out;
}

namespace {

/// Writes a changed value with its next reach number; with `answer`, waits for the number the
/// write drew (0 when it is not wanted or failed).
long long WriteValue(StoreTransaction& tx, const std::string& name, const Standing& standing,
                     const std::string& playerId, long long value, bool answer) {
    // Where the store has a sequence, the statement draws the number itself.
    const std::string_view inlineSeq = tx.NextReachExpression();
    // With an inline expression the number is part of the SQL text and seq is not bound; otherwise
    // it is drawn first and passed as a parameter.
    SqlValue seq;
    std::string seqSql = "?";
    if (inlineSeq.empty())
        seq = int64_t{NextSequence(tx)};
    else
        seqSql = std::string(inlineSeq);
    std::vector<SqlValue> params;
    std::string sql;
    // The standing alone chooses between UPDATE and INSERT, so it must still match the stored row
    // when this runs.
    if (standing.value) {
        params = {int64_t{value}};
        // Parameters follow the placeholders: the reach number is second in the UPDATE but last in
        // the INSERT.
        if (inlineSeq.empty()) params.push_back(seq);
        params.insert(params.end(), {name, int64_t{standing.version}, playerId});
        sql = "UPDATE statistic_values SET value = ?, reached_seq = " + seqSql +
              " WHERE name = ? AND version = ? AND player_id = ?";
    } else {
        params = {name, int64_t{standing.version}, playerId, int64_t{value}};
        if (inlineSeq.empty()) params.push_back(seq);
        sql =
            "INSERT INTO statistic_values (name, version, player_id, value, reached_seq) "
            "VALUES (?, ?, ?, ?, " +
            seqSql + ")";
    }
    if (!answer) {
        tx.Send(sql, params);
        return 0;
    }
    // RETURNING hands back the number the write itself drew, so no second read is needed.
    auto rows = tx.Query(sql + " RETURNING reached_seq", params);
    return rows.empty() ? 0 : rows.front().Int(0);
}

}  // namespace

Standing Leaderboards::Set(StoreTransaction& tx, const std::string& name, const Standing& standing,
                           const std::string& playerId, long long value) {
    // An unchanged value answers the old standing, reach number included, so the tie order holds.
    if (standing.value && *standing.value == value) return standing;
    return {standing.version, value, WriteValue(tx, name, standing, playerId, value, true)};
}

Prefetched Leaderboards::SetAndSendPosition(StoreTransaction& tx, const std::string& name,
                                            const Standing& standing, const std::string& playerId,
                                            long long value) {
    // Three paths: an unchanged value needs only the count; a store that cannot name its last draw
    // must wait for Set to learn the number; otherwise write and count are both queued.
    if (standing.value && *standing.value == value) return SendPosition(tx, name, standing);
    const std::string_view drawn = tx.LastReachExpression();
    if (drawn.empty()) return SendPosition(tx, name, Set(tx, name, standing, playerId, value));
    // The count goes out right behind the write and reads the reach number the write drew,
    // so that neither waits for the other.
    WriteValue(tx, name, standing, playerId, value, false);
    // The expression refers to the latest draw, so no other reach number may be drawn between the
    // write and this count. The player's own row is not counted, since its number equals the draw
    // rather than being below it.
    return tx.Prefetch(
        "SELECT COUNT(*) FROM statistic_values WHERE name = ? AND version = ? "
        "AND (value > ? OR (value = ? AND reached_seq < " +
            std::string(drawn) + "))",
        {name, int64_t{standing.version}, int64_t{value}, int64_t{value}});
}

void Leaderboards::Record(StoreTransaction& tx, const std::string& name, const Standing& standing,
                          const std::string& playerId, long long value) {
    // An equal value sends nothing, so no reach number is used up.
    if (standing.value && *standing.value == value) return;
    WriteValue(tx, name, standing, playerId, value, false);
}

int Leaderboards::Position(StoreTransaction& tx, const std::string& name,
                           const Standing& standing) {
    return Position(tx, SendPosition(tx, name, standing));
}

Prefetched Leaderboards::SendPosition(StoreTransaction& tx, const std::string& name,
                                      const Standing& standing) {
    // An unranked player stands after everyone, so the count of rows is the position: with 8
    // ranked, positions 0 to 7 are taken and the answer is 8.
    if (!standing.value)
        return tx.Prefetch("SELECT COUNT(*) FROM statistic_values WHERE name = ? AND version = ?",
                           {name, int64_t{standing.version}});
    const int64_t value = *standing.value;
    // Counts the rows strictly ahead. For value 50 reached at 9, against 70, 50 at 4, 50 at 12 and
    // 30, the first two are ahead, so the position is 2.
    return tx.Prefetch(
        "SELECT COUNT(*) FROM statistic_values WHERE name = ? AND version = ? "
        "AND (value > ? OR (value = ? AND reached_seq < ?))",
        {name, int64_t{standing.version}, value, value, int64_t{standing.reachedSeq}});
}

// The number of rows ahead is itself the zero-based position, so it needs no adjustment.
int Leaderboards::Position(StoreTransaction& tx, const Prefetched& count) {
    auto rows = tx.Take(count);
    return rows.empty() ? 0 : static_cast<int>(rows.front().Int(0));
}

// Reads the player's own row first, for callers without a Standing. The version is given, so a
// past season can be ranked too.
int Leaderboards::Position(StoreTransaction& tx, const std::string& name, long long version,
                           const std::string& playerId) {
    auto own = tx.QueryOne(
        "SELECT value, reached_seq FROM statistic_values "
        "WHERE name = ? AND version = ? AND player_id = ?",
        {name, int64_t{version}, playerId});
    // Same rule as SendPosition for an unranked player: the position after the last one.
    if (!own) {
        auto all =
            tx.QueryOne("SELECT COUNT(*) FROM statistic_values WHERE name = ? AND version = ?",
                        {name, int64_t{version}});
        return all ? static_cast<int>(all->Int(0)) : 0;
    }
    const int64_t value = own->Int(0);
    const int64_t seq = own->Int(1);
    // This condition, the one in SendPosition and the ORDER BY in Top describe the same ranking
    // and must change together, or a player's position would disagree with the list.
    auto ahead = tx.QueryOne(
        "SELECT COUNT(*) FROM statistic_values WHERE name = ? AND version = ? "
        "AND (value > ? OR (value = ? AND reached_seq < ?))",
        {name, int64_t{version}, value, value, seq});
    return ahead ? static_cast<int>(ahead->Int(0)) : 0;
}

std::vector<LeaderboardEntry> Leaderboards::Top(StoreTransaction& tx, const std::string& name,
                                                long long version, int start, int count) {
    std::vector<LeaderboardEntry> out;
    // Rows arrive in rank order from the offset, so positions are numbered on from start without
    // counting for each row.
    int position = start;
    for (const auto& row :
         tx.Query("SELECT v.player_id, p.display_name, v.value FROM statistic_values v "
                  "JOIN players p ON p.id = v.player_id WHERE v.name = ? AND v.version = ? "
                  "ORDER BY v.value DESC, v.reached_seq ASC LIMIT ? OFFSET ?",
                  {name, int64_t{version}, int64_t{count}, int64_t{start}}))
        out.push_back(EntryFromRow(row, position++));
    return out;
}

std::vector<LeaderboardEntry> Leaderboards::Around(StoreTransaction& tx, const std::string& name,
                                                   long long version, const std::string& playerId,
                                                   int count) {
    // A count of zero or less still leaves room for the player's own entry.
    count = std::max(1, count);
    const int own = Position(tx, name, version, playerId);
    // Position gives a number for unranked players too, so only the stored value tells the two
    // cases apart.
    const bool ranked = Value(tx, name, version, playerId).has_value();
    if (ranked) {
        // Centres the window on the player: position 10 with count 5 starts at 8 and covers 8 to
        // 12. Near the top it is held at 0, so position 1 gets 0 to 4. An even count puts the
        // extra entry below the player.
        const int start = std::max(0, own - (count - 1) / 2);
        return Top(tx, name, version, start, count);
    }
    // Unranked: the last ranked players, then the player's own row after them.
    const int before = std::min(own, count - 1);
    // Here own is the number of ranked players. With 8 ranked and count 5, this takes 4 rows from
    // offset 4, at positions 4 to 7, and the player follows at 8. A count of 1 asks for no rows.
    auto out = Top(tx, name, version, own - before, before);
    // The literal 0 fills the value column that EntryFromRow reads. An id without a player row
    // adds nothing.
    auto self = tx.QueryOne("SELECT id, display_name, 0 FROM players WHERE id = ?", {playerId});
    if (self) out.push_back(EntryFromRow(*self, own));
    return out;
}

bool Leaderboards::Reset(StoreTransaction& tx, const std::string& name, UnixMillis now) {
    // Taken before the row lock and, on PostgreSQL, held to the end of the transaction, so the
    // version cannot move while another transaction holds the seasons shared.
    tx.HoldSeasons(SeasonHold::Alone);
    auto info = Info(tx, name, RowLock::Update);
    if (!info) return false;
    // Stays null unless the period is weekly, so other statistics get no automatic reset.
    SqlValue next;
    // Counted from now rather than from the old deadline, so a server that was down for three
    // weeks resets once, not three times.
    if (info->resetPeriod == "weekly") next = NextMondayMidnightUtc(now);
    // Raising the version is the whole reset: values are looked up by version, so players become
    // unranked without a row being deleted.
    tx.Exec("UPDATE statistics SET version = version + 1, next_reset = ? WHERE name = ?",
            {next, name});
    return true;
}

int Leaderboards::ApplyDueResets(StoreTransaction& tx, UnixMillis now) {
    tx.HoldSeasons(SeasonHold::Alone);
    int reset = 0;
    // The due rows are locked as they are read, and Reset then moves each weekly deadline on, so a
    // later call does not find the same one due.
    for (const auto& row :
         tx.Query("SELECT name FROM statistics WHERE next_reset IS NOT NULL AND next_reset <= ?" +
                      std::string(tx.Lock(RowLock::Update)),
                  {now}))
        if (Reset(tx, row.Text(0), now)) ++reset;
    return reset;
}

std::optional<UnixMillis> Leaderboards::NextDueReset(StoreTransaction& tx) {
    auto row = tx.QueryOne("SELECT MIN(next_reset) FROM statistics WHERE next_reset IS NOT NULL");
    // MIN over no rows still answers one row holding null, so the cell has to be checked as well
    // as the row.
    if (!row || row->IsNull(0)) return std::nullopt;
    return row->Int(0);
}

}  // namespace quillet::backendd
