// The account's readers of backend records: catalog entries, versions and times.
#include <gtest/gtest.h>

#include "game/backend/CatalogReader.h"
#include "game/backend/UtcTime.h"
#include "game/backend/VersionNumber.h"

namespace quillet {
namespace {

// Builds a bundle priced in coins. Its id holds no number, so the box count can come only from the
// tags.
backend::CatalogItem Bundle(std::vector<std::string> tags, int price) {
    backend::CatalogItem item;
    item.itemId = "bundle_box_x";
    item.itemClass = "bundle";
    item.tags = std::move(tags);
    item.virtualCurrencyPrices = {{"CO", price}};
    return item;
}

TEST(CatalogReader, BoxBundlesCountTheBoxesAboveOnePerThousandCoins) {
    // An empty giving means that the reader must refuse the entry and give a reason.
    struct Case {
        std::vector<std::string> tags;
        int price;
        std::optional<int> giving, bonus;
    };
    // The bonus is the number of boxes minus the whole thousands in the price. Eleven boxes for
    // 10000 give 11 - 10 = 1, and one box for 999 gives 1 - 0 = 1, because the division rounds
    // down. The tag "sale" next to "5" does no harm, but "5x" is refused although it starts with a
    // digit.
    const Case cases[] = {
        {{"11"}, 10000, 11, 1}, {{"1"}, 999, 1, 1},       {{"5", "sale"}, 4000, 5, 1},
        {{"1"}, 1000, 1, 0},    {{"five"}, 4000, {}, {}}, {{}, 1000, {}, {}},
        {{"5x"}, 4000, {}, {}},
    };
    for (const auto& c : cases) {
        std::string why;
        auto bundle = CatalogReader::ReadBoxBundle(Bundle(c.tags, c.price), why);
        ASSERT_EQ(bundle.has_value(), c.giving.has_value()) << c.price << " " << why;
        if (!bundle) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(bundle->givingAmount, *c.giving);
        EXPECT_EQ(bundle->bonusAmount, *c.bonus);
        EXPECT_EQ(bundle->price, c.price);
    }
    EXPECT_TRUE(CatalogReader::IsBoxBundle("bundle_box_1"));
    EXPECT_FALSE(CatalogReader::IsBoxBundle("free_coin_bundle"));
}

TEST(CatalogReader, HeroCustomDataGivesFactionSkinAndBonuses) {
    struct Case {
        const char* customData;
        bool readable;
        int skin;
        std::map<std::string, int> bonuses;
    };
    // Numbers may be written as JSON numbers or as strings. Words, fractions and 99999999999,
    // which is too large for a 32-bit int, make the whole entry unreadable, as do a faction that
    // is a list, a top level that is not an object and broken JSON.
    const Case cases[] = {
        {R"({"faction":"f","skin":"7","bonus_hp":"10","bonus_speed":"-5"})",
         true,
         7,
         {{"bonus_hp", 10}, {"bonus_speed", -5}}},
        {R"({"skin":3})", true, 3, {}},
        {"", true, 0, {}},
        {R"({"skin":"seven"})", false, 0, {}},
        {R"({"bonus_hp":"1.5"})", false, 0, {}},
        {R"({"bonus_hp":"99999999999"})", false, 0, {}},
        {R"({"faction":["a"]})", false, 0, {}},
        {R"(["skin"])", false, 0, {}},
        {"{broken", false, 0, {}},
    };
    for (const auto& c : cases) {
        backend::CatalogItem item;
        item.itemId = "hero_010_test";
        item.itemClass = "hero_rare";
        item.customData = c.customData;
        item.tags = {"new", "was_hidden_before"};
        // With two currencies present, the reader has to pick the coin price, 6000, and not the 2.
        item.virtualCurrencyPrices = {{"CO", 6000}, {"AD", 2}};
        std::string why;
        auto hero = CatalogReader::ReadHero(item, why);
        ASSERT_EQ(hero.has_value(), c.readable) << c.customData << " " << why;
        if (!hero) continue;
        EXPECT_EQ(hero->skinID, c.skin);
        EXPECT_EQ(hero->bonusList, c.bonuses);
        EXPECT_EQ(hero->rank, "hero_rare");
        EXPECT_EQ(hero->price, 6000);
        EXPECT_TRUE(hero->isHidden) << "a tag containing \"hidden\"";
        EXPECT_FALSE(hero->isPossessed);
    }
}

TEST(VersionNumber, ParsesTwoToFourPartsAndComparesByNumber) {
    // One part is too few and five are too many. Empty parts, letters, signs and trailing spaces
    // are refused too, rather than read up to the mistake.
    for (const char* bad : {"", "1", "1.2.3.4.5", "1..2", "1.2.", ".1.2", "a.b", "1.-2", "1.2 "})
        EXPECT_FALSE(VersionNumber::Parse(bad)) << bad;
    auto v = [](const char* text) { return VersionNumber::Parse(text).value(); };
    EXPECT_EQ(v("1.2"), v("1.2.0.0"));
    // Compared as text, "0.10" would come before "0.9.9"; as numbers, 10 is above 9.
    EXPECT_LT(v("0.9.9"), v("0.10"));
    EXPECT_LT(v("1.2.3"), v("1.2.3.1"));
    EXPECT_GT(v("2.0"), v("1.99.99"));
    EXPECT_EQ(v("0.10.3").ToString(), "0.10.3");
}

TEST(UtcTime, ReadsTheBackendsTimes) {
    using namespace std::chrono;
    const auto monday = sys_days(year{2025} / 1 / 13);
    EXPECT_EQ(ParseUtcTime("2025-01-13T00:00:00Z"), monday);
    EXPECT_EQ(ParseUtcTime("2025-01-13T00:00:01.250Z"), monday + milliseconds(1250));
    // In turn: no time of day, a day that February lacks, hour 24, no closing Z, a point without
    // digits and a letter in the year.
    for (const char* bad : {"2025-01-13", "2025-02-30T00:00:00Z", "2025-01-13T24:00:00Z",
                            "2025-01-13T00:00:00", "2025-01-13T00:00:00.Z", "x025-01-13T00:00:00Z"})
        EXPECT_FALSE(ParseUtcTime(bad)) << bad;
}

}  // namespace
}  // namespace quillet
