// The pure pieces of the economy and of time: level curve, rating, rewards, resets, limits.
#include <fstream>

#include <gtest/gtest.h>

#include "BuildPaths.h"
#include "server/backend/PostgresStore.h"
#include "server/backend/RateLimiter.h"
#include "server/backend/RewardRules.h"
#include "server/backend/SqlStore.h"
#include "server/backend/TimeFormat.h"

namespace quillet::backendd {
namespace {

// If parsing fails, ADD_FAILURE prints the reason first; std::get then throws and ends the calling
// test.
RewardRules ShippedRules() {
    std::ifstream in(std::string(QUILLET_SOURCE_DIR) + "/content/backend/rewards.json");
    auto parsed = RewardRules::Parse(nlohmann::json::parse(in));
    if (auto* error = std::get_if<std::string>(&parsed)) ADD_FAILURE() << *error;
    return std::get<RewardRules>(parsed);
}

TEST(ExperienceCurve, TotalsMapToTheLevelTableOfTheLobby) {
    // Level starts and steps as the lobby's experience bar defines them.
    struct Case {
        long long total;
        int level, progress, step;
    };
    // The rows sit on both sides of the level starts. For 2900: level 6 starts at 1750 with steps
    // of 1000, so level 7 starts at 2750 and 150 remain. For 45749: level 25 starts at 20750, nine
    // steps of 2500 reach level 34 at 43250, and 2499 remain.
    const Case cases[] = {
        {0, 1, 0, 100},          {99, 1, 99, 100},     {100, 2, 0, 150},       {249, 2, 149, 150},
        {250, 3, 0, 250},        {999, 4, 499, 500},   {1000, 5, 0, 750},      {1749, 5, 749, 750},
        {1750, 6, 0, 1000},      {2900, 7, 150, 1000}, {20749, 24, 999, 1000}, {20750, 25, 0, 2500},
        {45749, 34, 2499, 2500}, {45750, 35, 0, 5000}, {50750, 36, 0, 5000},
    };
    const RewardRules rules = ShippedRules();
    for (const auto& c : cases) {
        // nullopt means that no maximum level applies.
        const auto at = rules.Level(c.total, std::nullopt);
        EXPECT_EQ(at.level, c.level) << c.total;
        EXPECT_EQ(at.progress, c.progress) << c.total;
        EXPECT_EQ(at.step, c.step) << c.total;
    }
}

// Uncapped, 45750 is the first point of level 35. The cap of 30 brings back that level's own step
// of 2500 and shows it as completely filled.
TEST(ExperienceCurve, TheMaximumLevelCapsTheLevelWithAFullBar) {
    const auto at = ShippedRules().Level(45750, 30);
    EXPECT_EQ(at.level, 30);
    EXPECT_EQ(at.step, 2500);
    EXPECT_EQ(at.progress, at.step);
    EXPECT_EQ(ShippedRules().Level(150, 30).level, 2) << "below the cap nothing changes";
}

// The arguments are own rating, field rating, placing and player count. Against an equal field the
// expected score is one half, so first of two earns 32 * 0.5 = 16 and last loses 16.
TEST(EloRating, PlacingsAgainstTheFieldMoveTheRating) {
    const RewardRules rules = ShippedRules();  // factor 32
    EXPECT_EQ(rules.UpdatedElo(1500, 1500, 1, 2), 1516);
    EXPECT_EQ(rules.UpdatedElo(1500, 1500, 2, 2), 1484);
    EXPECT_EQ(rules.UpdatedElo(1500, 1500, 2, 3), 1500) << "the middle of three is a draw";
    // A win against a field 400 below earns 32 * (1 - 1/1.1) = 2.9.
    EXPECT_EQ(rules.UpdatedElo(1900, 1500, 1, 8), 1903);
    EXPECT_EQ(rules.UpdatedElo(1500, 1500, 1, 1), 1500) << "alone, nothing to compare with";
    EXPECT_EQ(rules.UpdatedElo(1, 3000, 8, 8), 1) << "the rating never falls below 1";
}

// The expected amounts come from the same file the rules are parsed from, so a new coin table
// needs no change here.
TEST(MatchRewards, CoinsFollowTheTableAndPrivateRoomsPayHalf) {
    const RewardRules rules = ShippedRules();
    std::ifstream in(std::string(QUILLET_SOURCE_DIR) + "/content/backend/rewards.json");
    const auto table = nlohmann::json::parse(in)["coins"]["byPlayerCount"];
    for (int count = 1; count <= 8; ++count)
        for (int placing = 1; placing <= count; ++placing) {
            // Placings count from 1, the listed amounts from 0.
            const int listed = table[std::to_string(count)][placing - 1];
            EXPECT_EQ(rules.Coins(placing, count, false), listed);
            // Integer division rounds an odd amount down: 15 would pay 7.
            EXPECT_EQ(rules.Coins(placing, count, true), listed / 2);
        }
    // A placing outside 1 to the player count pays nothing instead of failing.
    EXPECT_EQ(rules.Coins(0, 4, false), 0);
    EXPECT_EQ(rules.Coins(5, 4, false), 0);
    EXPECT_GT(rules.Experience(1, 8), rules.Experience(8, 8));
}

// The pairs stand on both sides of each band edge, such as 1499 with one box and 1500 with two. A
// rating of 0 earns none.
TEST(WeeklyReward, BoxesByLastSeasonsRatingBand) {
    const RewardRules rules = ShippedRules();
    const std::pair<int, int> cases[] = {{0, 0},    {1, 1},    {1499, 1}, {1500, 2}, {1549, 2},
                                         {1550, 3}, {1649, 3}, {1650, 4}, {1799, 4}, {1800, 5},
                                         {1999, 5}, {2000, 6}, {9999, 6}};
    for (auto [elo, boxes] : cases) EXPECT_EQ(rules.WeeklyBoxes(elo), boxes) << elo;
}

TEST(RewardRulesParse, RefusesRulesTheEconomyCannotUse) {
    std::ifstream in(std::string(QUILLET_SOURCE_DIR) + "/content/backend/rewards.json");
    const auto good = nlohmann::json::parse(in);
    struct Case {
        const char* what;
        nlohmann::json::json_pointer path;
        nlohmann::json value;
    };
    // Each case changes one value in otherwise valid rules, so a refusal can be put down to that
    // value. The pointer names the place in the JSON.
    const Case cases[] = {
        {"a curve with a gap", nlohmann::json::json_pointer("/experience/curve/6/start"), 20000},
        {"a missing rank weight",
         nlohmann::json::json_pointer("/boxes/rankWeights"),
         {{"hero_normal", 1}}},
        {"too few amounts for four players",
         nlohmann::json::json_pointer("/coins/byPlayerCount/4"),
         {10, 5}},
        {"a negative coin amount", nlohmann::json::json_pointer("/coins/byPlayerCount/1/0"), -5},
        {"a text where a number belongs", nlohmann::json::json_pointer("/elo/factor"), "32"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps the previous breakage out of the next one.
        auto broken = good;
        broken[c.path] = c.value;
        EXPECT_TRUE(std::holds_alternative<std::string>(RewardRules::Parse(broken))) << c.what;
    }
    // The untouched rules must still parse, or the refusals above would prove nothing.
    EXPECT_TRUE(std::holds_alternative<RewardRules>(RewardRules::Parse(good)));
}

// 5 May 2024 is a Sunday, so its last millisecond leads to the very next instant. 31 December 2024
// is a Tuesday, and its reset falls in the new year.
TEST(TimeFormat, WeeklyResetIsTheNextMondayMidnightUtc) {
    const auto at = [](const char* iso) { return ParseIso8601(iso).value(); };
    EXPECT_EQ(FormatIso8601(NextMondayMidnightUtc(at("2024-05-05T23:59:59.999Z"))),
              "2024-05-06T00:00:00.000Z");
    EXPECT_EQ(FormatIso8601(NextMondayMidnightUtc(at("2024-05-06T00:00:00Z"))),
              "2024-05-13T00:00:00.000Z")
        << "a reset time itself schedules the following week";
    EXPECT_EQ(FormatIso8601(NextMondayMidnightUtc(at("2024-12-31T12:00:00Z"))),
              "2025-01-06T00:00:00.000Z");
    // A leap day with milliseconds comes back unchanged through parsing and formatting.
    EXPECT_EQ(FormatIso8601(at("2024-02-29T13:14:15.678Z")), "2024-02-29T13:14:15.678Z");
    // Refused are an empty text, a date without a time, month 13, a time without a zone, and a
    // fraction of two digits.
    for (const char* bad : {"", "2024-05-06", "2024-13-01T00:00:00Z", "2024-05-06T00:00:00",
                            "2024-05-06T00:00:00.12Z"})
        EXPECT_FALSE(ParseIso8601(bad)) << bad;
}

// Admit returns nothing when the call may pass, otherwise the seconds to wait. Time is passed in,
// so the test never sleeps.
TEST(RateLimiter, ABurstIsAdmittedThenRefusedUntilTheBucketRefills) {
    RateLimiter limiter(3, std::chrono::seconds(1));
    const auto t0 = RateLimiter::Clock::now();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(limiter.Admit("a", t0));
    const auto wait = limiter.Admit("a", t0);
    ASSERT_TRUE(wait);
    // The next token is a third of a second away; the wait is given in whole seconds, rounded up
    // to 1.
    EXPECT_EQ(*wait, 1);
    EXPECT_FALSE(limiter.Admit("b", t0)) << "keys are limited separately";
    // Three tokens a second make 1.2 after 400 ms. This call takes one, and 50 ms later the
    // remaining 0.2 has grown to just 0.35, too little for another.
    EXPECT_FALSE(limiter.Admit("a", t0 + std::chrono::milliseconds(400)));
    EXPECT_TRUE(limiter.Admit("a", t0 + std::chrono::milliseconds(450)));
    EXPECT_FALSE(RateLimiter(0, std::chrono::seconds(1)).Admit("a", t0)) << "0 is unlimited";
}

// A password can stand before the host or among the query parameters; both forms are masked while
// the rest of the URL stays as written.
TEST(StoreUrls, PasswordsNeverReachTheLog) {
    EXPECT_EQ(RedactStoreUrl("postgresql://quillet:s3cret@db:5432/quillet"),
              "postgresql://quillet:***@db:5432/quillet");
    EXPECT_EQ(RedactStoreUrl("postgresql://db/quillet?user=q&password=s3cret&sslmode=require"),
              "postgresql://db/quillet?user=q&password=***&sslmode=require");
    EXPECT_EQ(RedactStoreUrl("sqlite:/var/lib/quillet/backend.db"),
              "sqlite:/var/lib/quillet/backend.db");
}

// The question mark inside quotes is text and uses up no number, so the next real placeholder is
// $2, not $3.
TEST(PostgresStatements, PlaceholdersAreNumberedOutsideQuotesOnly) {
    EXPECT_EQ(NumberPlaceholders("SELECT a FROM t WHERE b = ? AND c = '?' AND d = ?"),
              "SELECT a FROM t WHERE b = $1 AND c = '?' AND d = $2");
}

}  // namespace
}  // namespace quillet::backendd
