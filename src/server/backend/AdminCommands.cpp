/*
 * Runs the administrative commands against the store and reports each outcome as an AdminResult,
 * with code 0 and a JSON body on success. Prepare migrates the schema and defines the leaderboard
 * statistics that the other commands build on. Those commands check their arguments, open one
 * transaction, do their work through the table helpers and, when they write, report success only
 * after Commit has succeeded. An early error return leaves the transaction uncommitted. Since a
 * failed query can look like a missing row, tx->ok() is consulted before something is reported as
 * not found.
 */
#include "server/backend/AdminCommands.h"

#include "server/backend/Accounts.h"
#include "server/backend/Catalog.h"
#include "server/backend/ContentSeed.h"
#include "server/backend/Inventory.h"
#include "server/backend/Leaderboards.h"
#include "server/backend/RewardRules.h"
#include "server/backend/Schema.h"
#include "server/backend/TitleData.h"
#include "server/backend/Wallet.h"
#include "services/backend/wire/BackendCodec.h"

namespace quillet::backendd {

using nlohmann::json;

namespace {

// The fallback text covers callers that arrive without a recorded store error, such as PlayerShow
// when the player's row is absent.
AdminResult StoreFailure(StoreTransaction& tx) {
    return AdminResult::Error("store: " + (tx.error() ? tx.error()->message : "unknown failure"));
}

// Either `id` or `error` is filled. A store failure can also end up as "no player", so callers
// test tx->ok() before they trust `error`.
struct ResolvedPlayer {
    std::string id;
    std::string error;  ///< set when none or several players match
};

/// The player an id or a full display name names.
ResolvedPlayer ResolvePlayer(StoreTransaction& tx, const std::string& who) {
    // The id is tried first, so it wins over a display name with the same text.
    if (tx.QueryOne("SELECT id FROM players WHERE id = ?", {who})) return {who, ""};
    auto rows = tx.Query("SELECT id FROM players WHERE display_name = ? ORDER BY id", {who});
    if (rows.size() == 1) return {rows.front().Text(0), ""};
    if (rows.empty()) return {"", "no player " + who};
    std::string ids;
    // Ids A1 and B2 become "A1, B2"; the operator can then repeat the command with the right one.
    for (const auto& row : rows) ids += (ids.empty() ? "" : ", ") + row.Text(0);
    return {"", "several players are named " + who + ": " + ids};
}

// Falls back to default-constructed rules when the setting is absent or Parse does not yield
// rules, so the wallet always has rules to work with.
RewardRules StoredRules(StoreTransaction& tx) {
    auto text = Settings::Get(tx, "reward_rules");
    if (text) {
        // With exceptions turned off, malformed text gives a discarded JSON value instead of a
        // throw, and Parse has to turn that down.
        auto rules = RewardRules::Parse(json::parse(*text, nullptr, false));
        if (auto* r = std::get_if<RewardRules>(&rules)) return *r;
    }
    return RewardRules{};
}

json StatisticJson(const StatisticInfo& info) {
    json j = {{"name", info.name}, {"version", info.version}, {"resetPeriod", info.resetPeriod}};
    // An explicit null tells the reader that no reset is scheduled, rather than dropping the
    // field.
    j["nextReset"] = info.nextReset ? json(FormatIso8601(*info.nextReset)) : json(nullptr);
    return j;
}

}  // namespace

// Returns an error message, or nothing on success. Migration comes first and works on the store
// itself, because the definitions written next need the tables.
std::optional<std::string> AdminCommands::Prepare() {
    if (auto error = Schema::Migrate(store_)) return error->message;
    auto tx = store_.Begin(TxMode::Write);
    Leaderboards::Define(*tx, clock_());
    if (!tx->Commit()) return tx->error()->message;
    return std::nullopt;
}

AdminResult AdminCommands::TitleDataSet(const std::string& key, const std::string& value) {
    if (key.empty() || key.size() > 100)
        return AdminResult::Error("KEY must be 1 to 100 characters");
    auto tx = store_.Begin(TxMode::Write);
    TitleData::Set(*tx, key, value, clock_());
    if (!tx->Commit()) return StoreFailure(*tx);
    return {0, {{key, value}}};
}

// Without a key, an empty result is still a success; with one, it means the key does not exist.
AdminResult AdminCommands::TitleDataGet(const std::optional<std::string>& key) {
    auto tx = store_.Begin(TxMode::Read);
    std::optional<std::vector<std::string>> keys;
    if (key) keys = std::vector<std::string>{*key};
    auto data = TitleData::Get(*tx, keys);
    if (!tx->ok()) return StoreFailure(*tx);
    if (key && data.empty()) return AdminResult::Error("no title data " + *key);
    return {0, data};
}

AdminResult AdminCommands::CouponAdd(const CouponDefinition& coupon) {
    if (!Coupons::IsValidCode(coupon.code))
        return AdminResult::Error("CODE must be 12 to 64 printable characters without spaces");
    if (coupon.coins < 0) return AdminResult::Error("--coins must not be negative");
    // An unset `uses` passes; only a given count is checked.
    if (coupon.uses && *coupon.uses < 1) return AdminResult::Error("--uses must be at least 1");
    if (coupon.items.empty() && coupon.coins == 0)
        return AdminResult::Error("a coupon needs --item or --coins");
    auto tx = store_.Begin(TxMode::Write);
    // Every item is looked up before the coupon is written, in the same transaction, so a single
    // unknown item means nothing is stored.
    for (const auto& item : coupon.items)
        if (!CatalogTable::Find(*tx, item)) {
            if (!tx->ok()) return StoreFailure(*tx);
            return AdminResult::Error("no catalog item " + item);
        }
    Coupons::Put(*tx, coupon, clock_());
    if (!tx->Commit()) return StoreFailure(*tx);
    return {0, Coupons::ToJson(coupon)};
}

// The sign of `amount` picks the direction: zero or more is added, less than zero is spent.
AdminResult AdminCommands::Grant(const std::string& player, const std::string& currency,
                                 long long amount) {
    if (currency.size() != 2) return AdminResult::Error("CURRENCY is a two-letter code (CO, AD)");
    auto tx = store_.Begin(TxMode::Write);
    auto resolved = ResolvePlayer(*tx, player);
    if (!tx->ok()) return StoreFailure(*tx);
    if (!resolved.error.empty()) return AdminResult::Error(resolved.error);
    const std::string id = resolved.id;
    // Taken before the wallet is touched, so a concurrent request that locks the same player waits
    // and the balance cannot change between check and write.
    Accounts::Lock(*tx, id);
    const RewardRules rules = StoredRules(*tx);
    Wallet wallet(*tx, rules, clock_());
    // An amount of -50 becomes Spend of 50; if the balance is 30, Spend refuses and the command
    // returns without committing.
    if (amount >= 0)
        wallet.Add(id, currency, amount);
    else if (!wallet.Spend(id, currency, -amount))
        return AdminResult::Error("the balance is lower than " + std::to_string(-amount));
    // Read inside the transaction, so it already includes the change, but it is returned only once
    // the commit succeeds.
    auto balances = wallet.Balances(id, nullptr);
    if (!tx->Commit()) return StoreFailure(*tx);
    return {0, {{"PlayFabId", id}, {"VirtualCurrency", balances}}};
}

// Gathers everything in one read transaction and takes no player lock, since nothing is written.
AdminResult AdminCommands::PlayerShow(const std::string& player) {
    auto tx = store_.Begin(TxMode::Read);
    auto resolved = ResolvePlayer(*tx, player);
    if (!tx->ok()) return StoreFailure(*tx);
    if (!resolved.error.empty()) return AdminResult::Error(resolved.error);
    const std::string id = resolved.id;
    auto row = Accounts::Load(*tx, id);
    const RewardRules rules = StoredRules(*tx);
    const UnixMillis now = clock_();
    json items = json::array();
    for (const auto& item : Inventory::List(*tx, id)) items.push_back(backend::ToJson(item));
    json statistics = json::object();
    for (const char* name : {kBestScore, kRating}) {
        auto info = Leaderboards::Info(*tx, name);
        // An undefined statistic is left out of the answer, while a defined one without a score
        // appears with a null value.
        if (!info) continue;
        // Asks for the current version, so scores from before the last reset are not shown.
        auto value = Leaderboards::Value(*tx, name, info->version, id);
        statistics[name] = {{"version", info->version},
                            {"value", value ? json(*value) : json(nullptr)},
                            {"position", Leaderboards::Position(*tx, name, info->version, id)}};
    }
    auto balances = Wallet(*tx, rules, now).Balances(id, nullptr);
    // One check covers all the reads above, and it must stay ahead of the result because `row` is
    // dereferenced there.
    if (!tx->ok() || !row) return StoreFailure(*tx);
    return {0,
            {{"PlayFabId", id},
             {"DisplayName", row->displayName ? json(*row->displayName) : json(nullptr)},
             {"Created", FormatIso8601(row->createdAt)},
             {"LastLogin", FormatIso8601(row->lastLoginAt)},
             {"Experience", row->exp},
             {"Level", row->level},
             {"GameOpen", row->gameOpen},
             {"VirtualCurrency", balances},
             {"Inventory", std::move(items)},
             {"Statistics", std::move(statistics)}}};
}

AdminResult AdminCommands::StatisticReset(const std::string& name) {
    auto tx = store_.Begin(TxMode::Write);
    // False can mean an unknown name or a failed store, and the ok() test tells them apart.
    if (!Leaderboards::Reset(*tx, name, clock_())) {
        if (!tx->ok()) return StoreFailure(*tx);
        return AdminResult::Error("no statistic " + name);
    }
    // Fetched after the reset and before the commit, so the answer carries the new version and
    // next reset time.
    auto info = Leaderboards::Info(*tx, name);
    if (!tx->Commit() || !info) return StoreFailure(*tx);
    return {0, StatisticJson(*info)};
}

// The file is loaded completely before a transaction opens, so an unreadable or invalid catalog
// leaves the stored one as it was.
AdminResult AdminCommands::CatalogReload(const std::filesystem::path& contentDir) {
    auto catalog = ContentSeed::LoadCatalog(contentDir / "catalog.json");
    if (auto* error = std::get_if<std::string>(&catalog)) return AdminResult::Error(*error);
    // Refers into `catalog`, which must therefore outlive both Replace and the final count.
    const auto& entries = std::get<std::vector<CatalogEntry>>(catalog);
    auto tx = store_.Begin(TxMode::Write);
    CatalogTable::Replace(*tx, entries);
    if (!tx->Commit()) return StoreFailure(*tx);
    return {0, {{"items", entries.size()}}};
}

}  // namespace quillet::backendd
