#include "server/backend/Schema.h"

#include <string>
#include <vector>

namespace quillet::backendd {

namespace {

/// One statement of a migration; `onlyOn` names the one store kind it is for ("sqlite" or
/// "postgresql"), or is null for every store.
struct Step {
    Step(const char* statement, const char* only = nullptr) : sql(statement), onlyOn(only) {}
    const char* sql;
    const char* onlyOn;
};

// Portable SQL only: TEXT and BIGINT columns, no auto-increment, no engine-specific types.
// Times are milliseconds since 1970 UTC; flags are 0/1. A step for one store kind only is the
// exception, for what only that kind has.
const std::vector<std::vector<Step>> kMigrations = {
    {
        R"(CREATE TABLE players (
            id TEXT PRIMARY KEY,
            display_name TEXT,
            created_at BIGINT NOT NULL,
            last_login_at BIGINT NOT NULL,
            exp BIGINT NOT NULL DEFAULT 0,
            level BIGINT NOT NULL DEFAULT 1,
            data_version BIGINT NOT NULL DEFAULT 0,
            data_updated_at BIGINT NOT NULL,
            game_open BIGINT NOT NULL DEFAULT 0,
            game_started_at BIGINT,
            last_game_coins BIGINT NOT NULL DEFAULT 0,
            double_reward_open BIGINT NOT NULL DEFAULT 0))",
        "CREATE INDEX players_by_name ON players (display_name)",
        R"(CREATE TABLE identities (
            kind TEXT NOT NULL,
            id_hash TEXT NOT NULL,
            player_id TEXT NOT NULL REFERENCES players (id),
            linked_at BIGINT NOT NULL,
            PRIMARY KEY (kind, id_hash)))",
        "CREATE INDEX identities_by_player ON identities (player_id, kind)",
        R"(CREATE TABLE sessions (
            ticket_hash TEXT PRIMARY KEY,
            player_id TEXT NOT NULL REFERENCES players (id),
            expires_at BIGINT NOT NULL))",
        "CREATE INDEX sessions_by_expiry ON sessions (expires_at)",
        R"(CREATE TABLE currencies (
            player_id TEXT NOT NULL REFERENCES players (id),
            code TEXT NOT NULL,
            balance BIGINT NOT NULL,
            recharged_at BIGINT NOT NULL DEFAULT 0,
            PRIMARY KEY (player_id, code)))",
        R"(CREATE TABLE inventory (
            instance_id TEXT PRIMARY KEY,
            player_id TEXT NOT NULL REFERENCES players (id),
            item_id TEXT NOT NULL,
            item_class TEXT NOT NULL,
            remaining_uses BIGINT,
            granted_at BIGINT NOT NULL,
            UNIQUE (player_id, item_id)))",
        R"(CREATE TABLE catalog_items (
            item_id TEXT PRIMARY KEY,
            sort_order BIGINT NOT NULL,
            document TEXT NOT NULL))",
        R"(CREATE TABLE title_data (
            data_key TEXT PRIMARY KEY,
            data_value TEXT NOT NULL,
            updated_at BIGINT NOT NULL))",
        R"(CREATE TABLE coupons (
            code_hash TEXT PRIMARY KEY,
            items TEXT NOT NULL,
            coins BIGINT NOT NULL,
            max_uses BIGINT,
            uses BIGINT NOT NULL DEFAULT 0,
            created_at BIGINT NOT NULL))",
        R"(CREATE TABLE coupon_redemptions (
            code_hash TEXT NOT NULL REFERENCES coupons (code_hash),
            player_id TEXT NOT NULL REFERENCES players (id),
            redeemed_at BIGINT NOT NULL,
            PRIMARY KEY (code_hash, player_id)))",
        R"(CREATE TABLE statistics (
            name TEXT PRIMARY KEY,
            version BIGINT NOT NULL,
            reset_period TEXT NOT NULL,
            next_reset BIGINT))",
        R"(CREATE TABLE statistic_values (
            name TEXT NOT NULL REFERENCES statistics (name),
            version BIGINT NOT NULL,
            player_id TEXT NOT NULL REFERENCES players (id),
            value BIGINT NOT NULL,
            reached_seq BIGINT NOT NULL,
            PRIMARY KEY (name, version, player_id)))",
        "CREATE INDEX statistic_ranking ON statistic_values (name, version, value, reached_seq)",
        R"(CREATE TABLE weekly_rewards (
            player_id TEXT NOT NULL REFERENCES players (id),
            season BIGINT NOT NULL,
            boxes BIGINT NOT NULL,
            received_at BIGINT NOT NULL,
            PRIMARY KEY (player_id, season)))",
        R"(CREATE TABLE settings (
            name TEXT PRIMARY KEY,
            value TEXT NOT NULL))",
        R"(CREATE TABLE counters (
            name TEXT PRIMARY KEY,
            value BIGINT NOT NULL))",
    },
    {
        // Who holds each display name: the key keeps two players from holding one name, even
        // when they take it at the same moment on different servers.
        R"(CREATE TABLE display_names (
            name TEXT PRIMARY KEY,
            player_id TEXT NOT NULL))",
        "CREATE INDEX display_names_by_player ON display_names (player_id)",
        R"(INSERT INTO display_names (name, player_id)
            SELECT display_name, MIN(id) FROM players WHERE display_name IS NOT NULL
            GROUP BY display_name)",
    },
    {
        // The reach order draws from a sequence where writers run side by side: a counter row
        // would be updated, and held locked to the commit, by every report. It goes on from
        // where the counter row stands.
        {"CREATE SEQUENCE reach_sequence", "postgresql"},
        {"SELECT setval('reach_sequence', (SELECT COALESCE(MAX(value), 0) + 1 FROM counters "
         "WHERE name = 'reach'), false)",
         "postgresql"},
    },
};

}  // namespace

int Schema::LatestVersion() {
    return static_cast<int>(kMigrations.size());
}

std::optional<StoreError> Schema::Migrate(Store& store, int* versionOut) {
    auto tx = store.Begin(TxMode::Write);
    if (auto lock = store.MigrationLockStatement(); !lock.empty()) tx->Query(lock);
    tx->Exec("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)");
    auto row = tx->QueryOne("SELECT version FROM schema_version");
    if (!tx->ok()) return tx->error();
    int version = 0;
    if (row)
        version = static_cast<int>(row->Int(0));
    else
        tx->Exec("INSERT INTO schema_version (version) VALUES (0)");
    if (version > LatestVersion())
        return StoreError{StoreErrorKind::Open,
                          "the store's schema version " + std::to_string(version) +
                              " is newer than this server's " + std::to_string(LatestVersion())};
    for (int next = version; next < LatestVersion(); ++next)
        for (const Step& step : kMigrations[next])
            if (!step.onlyOn || store.Kind() == step.onlyOn) tx->Exec(step.sql);
    tx->Exec("UPDATE schema_version SET version = ?", {int64_t{LatestVersion()}});
    if (!tx->Commit()) return tx->error();
    if (versionOut) *versionOut = LatestVersion();
    return std::nullopt;
}

}  // namespace quillet::backendd
