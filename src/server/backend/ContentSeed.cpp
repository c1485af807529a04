/*
 * Turns the four JSON files of a content folder into one checked seed, and writes that seed into a
 * store that has none yet. Load stops at the first error and answers its text, so a caller gets
 * either a complete seed or none. The catalog is read first because coupons and new-account
 * rewards are checked against its item ids. ApplyOnFirstStart works in one write transaction, with
 * the seeded_at setting telling later starts that the work is done.
 */
#include "server/backend/ContentSeed.h"

#include <fstream>
#include <set>
#include <sstream>

#include "server/backend/Leaderboards.h"
#include "server/backend/RewardRules.h"
#include "server/backend/TitleData.h"

namespace quillet::backendd {

using nlohmann::json;

namespace {

constexpr std::uintmax_t kMaxSeedFile = 4 * 1024 * 1024;

// Answers the parsed document or an error text naming the file. The size is checked before
// reading, so an oversized file is not loaded just to be refused.
std::variant<json, std::string> ReadJson(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) return file.string() + ": cannot be read";
    if (size > kMaxSeedFile) return file.string() + ": too large";
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    json parsed = json::parse(text.str(), nullptr, false);
    if (parsed.is_discarded()) return file.string() + ": not valid JSON";
    return parsed;
}

}  // namespace

std::variant<std::vector<CatalogEntry>, std::string> ContentSeed::LoadCatalog(
    const std::filesystem::path& file) {
    auto document = ReadJson(file);
    if (auto* error = std::get_if<std::string>(&document)) return *error;
    const json& doc = std::get<json>(document);
    if (!doc.is_object() || !doc.contains("items") || !doc["items"].is_array())
        return file.string() + ": needs an \"items\" array";
    std::vector<CatalogEntry> catalog;
    for (const auto& item : doc["items"]) {
        auto entry = CatalogEntry::FromDocument(item);
        if (auto* error = std::get_if<std::string>(&entry)) return file.string() + ": " + *error;
        catalog.push_back(std::move(std::get<CatalogEntry>(entry)));
    }
    // Checks the list as a whole, after each entry has passed FromDocument by itself.
    if (auto error = ValidateCatalog(catalog)) return file.string() + ": " + *error;
    return catalog;
}

std::variant<ContentSeed, std::string> ContentSeed::Load(const std::filesystem::path& folder) {
    ContentSeed seed;
    auto catalog = LoadCatalog(folder / "catalog.json");
    if (auto* error = std::get_if<std::string>(&catalog)) return *error;
    seed.catalog = std::move(std::get<std::vector<CatalogEntry>>(catalog));
    std::set<std::string> ids;
    for (const auto& entry : seed.catalog) ids.insert(entry.item.itemId);

    auto title = ReadJson(folder / "title_data.json");
    if (auto* error = std::get_if<std::string>(&title)) return *error;
    const json& titleDoc = std::get<json>(title);
    if (!titleDoc.is_object()) return "title_data.json: must be an object of texts";
    for (const auto& [key, value] : titleDoc.items()) {
        if (!value.is_string()) return "title_data.json: " + key + " must be a text";
        seed.titleData[key] = value.get<std::string>();
    }

    auto coupons = ReadJson(folder / "coupons.json");
    if (auto* error = std::get_if<std::string>(&coupons)) return *error;
    const json& couponDoc = std::get<json>(coupons);
    if (!couponDoc.is_object() || !couponDoc.contains("coupons") ||
        !couponDoc["coupons"].is_array())
        return "coupons.json: needs a \"coupons\" array";
    for (const auto& c : couponDoc["coupons"]) {
        CouponDefinition coupon;
        if (!c.is_object() || !c.contains("code") || !c["code"].is_string())
            return "coupons.json: every coupon needs a \"code\" text";
        coupon.code = c["code"].get<std::string>();
        if (!Coupons::IsValidCode(coupon.code))
            return "coupons.json: " + coupon.code + " must be 12 to 64 printable characters";
        if (c.contains("coins")) {
            // The value is read as long long and bounded before it is narrowed: 3000000000 is
            // refused here, while an int could not hold it.
            if (!c["coins"].is_number_integer() || c["coins"].get<long long>() < 0 ||
                c["coins"].get<long long>() > 100000000)
                return "coupons.json: " + coupon.code + ".coins must be a non-negative integer";
            coupon.coins = c["coins"].get<int>();
        }
        if (c.contains("items")) {
            if (!c["items"].is_array())
                return "coupons.json: " + coupon.code + ".items must be a list";
            for (const auto& item : c["items"]) {
                if (!item.is_string() || !ids.count(item.get<std::string>()))
                    return "coupons.json: " + coupon.code + " gives an item the catalog lacks";
                coupon.items.push_back(item.get<std::string>());
            }
        }
        // A missing or null "uses" leaves the field empty, meaning unlimited; 0 is refused, so it
        // cannot be mistaken for unlimited.
        if (c.contains("uses") && !c["uses"].is_null()) {
            if (!c["uses"].is_number_integer() || c["uses"].get<long long>() < 1 ||
                c["uses"].get<long long>() > 100000000)
                return "coupons.json: " + coupon.code + ".uses must be a positive integer or null";
            coupon.uses = c["uses"].get<int>();
        }
        seed.coupons.push_back(std::move(coupon));
    }

    auto rewards = ReadJson(folder / "rewards.json");
    if (auto* error = std::get_if<std::string>(&rewards)) return *error;
    seed.rewards = std::get<json>(rewards);
    // The parsed rules serve only for checking; the seed keeps the JSON itself, which
    // ApplyOnFirstStart stores as text.
    auto rules = RewardRules::Parse(seed.rewards);
    if (auto* error = std::get_if<std::string>(&rules)) return "rewards.json: " + *error;
    for (const auto& item : std::get<RewardRules>(rules).newAccountItems())
        if (!ids.count(item))
            return "rewards.json: a new account gets " + item + ", not in the catalog";
    return seed;
}

// The seed may be null if the store was seeded before. When given, applied turns true only after
// the seeding has been committed.
std::optional<std::string> ContentSeed::ApplyOnFirstStart(Store& store, const ContentSeed* seed,
                                                          UnixMillis now, bool* applied) {
    auto tx = store.Begin(TxMode::Write);
    if (applied) *applied = false;
    // The lock statement, where the store has one, runs before seeded_at is read; the other way
    // round, two servers starting together could both find the store unseeded.
    if (auto lock = store.MigrationLockStatement(); !lock.empty()) tx->Query(lock);
    // Runs on every start, seeded or not, which is why the seeded branch below still commits.
    Leaderboards::Define(*tx, now);
    const bool seeded = Settings::Get(*tx, "seeded_at").has_value();
    // Comes before seeded is acted on, since a failed read could otherwise pass for a store never
    // seeded.
    if (!tx->ok()) return "store: " + tx->error()->message;
    if (seeded)
        return tx->Commit() ? std::nullopt
                            : std::optional<std::string>("store: " + tx->error()->message);
    if (!seed) return "the store is empty and no content folder was found to seed it from";
    CatalogTable::Replace(*tx, seed->catalog);
    for (const auto& [key, value] : seed->titleData) TitleData::Set(*tx, key, value, now);
    // Load has already put each code through the same IsValidCode that Put applies.
    for (const auto& coupon : seed->coupons) Coupons::Put(*tx, coupon, now);
    Settings::Set(*tx, "reward_rules", seed->rewards.dump());
    // Written in the same transaction as the data, so a failure before the commit leaves neither
    // and the next start tries again.
    Settings::Set(*tx, "seeded_at", FormatIso8601(now));
    if (!tx->Commit()) return "store: " + tx->error()->message;
    if (applied) *applied = true;
    return std::nullopt;
}

}  // namespace quillet::backendd
