// The shipped seed content and the checks that keep a broken seed out of a store.
#include <charconv>
#include <fstream>
#include <map>
#include <set>

#include <unistd.h>

#include <gtest/gtest.h>

#include "BuildPaths.h"
#include "server/backend/ContentSeed.h"

namespace quillet::backendd {
namespace {

using nlohmann::json;

const std::filesystem::path kContent =
    std::filesystem::path(QUILLET_SOURCE_DIR) / "content" / "backend";

// Parsing stops at the first character that does not fit, so the end has to be compared too: "12a"
// parses as 12 but leaves the "a" and is refused. A number too large for an int sets the error
// code. A leading minus is accepted, a leading plus or space is not.
bool IsWholeNumber(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

TEST(ShippedContent, LoadsAndHoldsWhatTheGameReliesOn) {
    auto loaded = ContentSeed::Load(kContent);
    // The load result is either the seed or a message. The message is fetched only when the
    // assertion fails, so the access cannot throw on success.
    ASSERT_TRUE(std::holds_alternative<ContentSeed>(loaded)) << std::get<std::string>(loaded);
    const auto& seed = std::get<ContentSeed>(loaded);

    const std::set<std::string> knownBonuses = {"bonus_attack", "bonus_hp", "bonus_heal",
                                                "bonus_mech_time", "bonus_speed"};
    std::map<std::string, int> heroesByRank;
    int hidden = 0;
    for (const auto& entry : seed.catalog) {
        // The catalog also lists boxes and bundles, which have no skin or bonuses to check.
        if (!entry.IsHero()) continue;
        ++heroesByRank[entry.item.itemClass];
        hidden += entry.IsHidden();
        // The custom data is itself a JSON text inside the entry, so it needs a parse of its own.
        // Its skin is a string of digits, not a JSON number.
        const auto custom = json::parse(entry.item.customData);
        EXPECT_TRUE(IsWholeNumber(custom["skin"])) << entry.item.itemId;
        for (const auto& [key, value] : custom.items()) {
            if (key == "faction" || key == "skin") continue;
            // Anything not a known stat is an ammunition bonus: 11 characters of prefix, then
            // the ammunition item.
            EXPECT_TRUE(knownBonuses.count(key) ||
                        (key.starts_with("bonus_ammo_") && key.size() > 11))
                << entry.item.itemId << " " << key;
        }
    }
    // A rank that never occurred reads as 0 from the map, so a missing rank lowers the sum here
    // and fails by name in the loop after it.
    EXPECT_GE(heroesByRank["hero_normal"] + heroesByRank["hero_rare"] +
                  heroesByRank["hero_heroic"] + heroesByRank["hero_legendary"],
              8);
    for (const char* rank : {"hero_normal", "hero_rare", "hero_heroic", "hero_legendary"})
        EXPECT_GE(heroesByRank[rank], 1) << rank;
    EXPECT_GE(hidden, 1);
    for (const char* key : {"in_maintenance", "min_version", "max_level", "news_version_android",
                            "news_version_ios", "news_link", "show_fps"})
        EXPECT_TRUE(seed.titleData.count(key)) << key;
    std::ifstream png(kContent / "news.png", std::ios::binary);
    char signature[8] = {};
    png.read(signature, 8);
    // The PNG signature. If the file is missing the buffer stays all zero and the comparison
    // fails, so no separate check for opening is needed.
    EXPECT_EQ(std::string(signature, 8), "\x89PNG\r\n\x1a\n");
}

TEST(CatalogValidation, RefusesCatalogsTheGameCannotRead) {
    std::ifstream in(kContent / "catalog.json");
    const json good = json::parse(in);
    // An id that is not found gives index 0, so the ids used in the cases have to exist in the
    // shipped catalog. The positions come from the unbroken catalog and fit each copy before it is
    // changed.
    auto itemIndex = [&](const std::string& id) {
        for (size_t i = 0; i < good["items"].size(); ++i)
            if (good["items"][i]["ItemId"] == id) return i;
        return size_t{0};
    };
    // A description for the failure message and a change that damages one thing in a copy of the
    // valid catalog.
    struct Case {
        const char* what;
        std::function<void(json&)> breakIt;
    };
    const Case cases[] = {
        {"a box count tag that does not match the bundle",
         [&](json& c) { c["items"][itemIndex("bundle_box_005")]["Tags"] = {"4"}; }},
        {"a hero without a skin",
         [&](json& c) { c["items"][itemIndex("hero_002_redfox")]["CustomData"].erase("skin"); }},
        {"a bonus that is not a number",
         [&](json& c) {
             c["items"][itemIndex("hero_002_redfox")]["CustomData"]["bonus_hp"] = "lots";
         }},
        {"an unknown rank",
         [&](json& c) { c["items"][itemIndex("hero_002_redfox")]["ItemClass"] = "hero_epic"; }},
        {"no free coin bundle", [&](json& c) { c["items"].erase(itemIndex("free_coin_bundle")); }},
        {"an id listed twice",
         [&](json& c) { c["items"].push_back(c["items"][itemIndex("hero_002_redfox")]); }},
        {"a bundle of an unknown item",
         [&](json& c) {
             c["items"][itemIndex("bundle_box_001")]["Bundle"]["BundledItems"] = {"ghost"};
         }},
    };
    // The process id keeps test runs that share the temporary folder from overwriting each other's
    // file.
    const auto file = std::filesystem::temp_directory_path() /
                      ("quillet-catalog-" + std::to_string(::getpid()) + ".json");
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so the damage of one case cannot be the reason
        // another is refused.
        json broken = good;
        c.breakIt(broken);
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is loaded.
        std::ofstream(file) << broken.dump();
        EXPECT_TRUE(std::holds_alternative<std::string>(ContentSeed::LoadCatalog(file))) << c.what;
    }
    // The unchanged catalog takes the same way through the file and is accepted, which shows that
    // the refusals above come from the damage and not from writing the JSON out again.
    std::ofstream(file) << good.dump();
    EXPECT_TRUE(std::holds_alternative<std::vector<CatalogEntry>>(ContentSeed::LoadCatalog(file)));
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace quillet::backendd
