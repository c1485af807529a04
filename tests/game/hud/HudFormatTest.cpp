/*
 * Calls the HUD's formatting and choice functions with plain values, without building a machine or
 * a scene, so each case is just an input and its expected output.
 */
#include <gtest/gtest.h>

#include "game/hud/HudFormat.h"

namespace quillet {
namespace {

TEST(HudFormat, TimesAmmunitionAndPoints) {
    // Minutes and seconds both take two digits, so 605 is 10:05; a negative time is shown as zero.
    const std::pair<int, const char*> times[] = {
        {75, "01:15"}, {605, "10:05"}, {0, "00:00"}, {59, "00:59"}, {-3, "00:00"}};
    for (auto [seconds, text] : times) EXPECT_EQ(HudFormat::TimeText(seconds), text) << seconds;
    EXPECT_EQ(HudFormat::AmmoText(3, 10), "3/10");
    // A maximum of -1 means no limit, and then both sides show the sign, even with a count of 0.
    EXPECT_EQ(HudFormat::AmmoText(0, -1), "∞/∞");
    EXPECT_EQ(HudFormat::PointsText(12345), "12,345Pt");
    EXPECT_EQ(HudFormat::PointsText(0), "0Pt");
    EXPECT_EQ(HudFormat::PointsText(1234567), "1,234,567Pt");
}

TEST(HudFormat, LastSecondsBannerAndGameId) {
    using T = TimerModeType;
    // The banner comes at exactly 30 and again for the last three seconds, with nothing at 29 or
    // 4.
    for (int s : {30, 3, 2, 1}) EXPECT_TRUE(HudFormat::ShowsSecondsLeftBanner(T::FIGHTING, s)) << s;
    for (int s : {31, 29, 4, 0})
        EXPECT_FALSE(HudFormat::ShowsSecondsLeftBanner(T::FIGHTING, s)) << s;
    EXPECT_FALSE(HudFormat::ShowsSecondsLeftBanner(T::READY_FOR_FIGHT, 3));

    using G = HudFormat::GameId;
    EXPECT_EQ(HudFormat::GameIdFor(false, T::WAITING_OTHERS), G::None);
    EXPECT_EQ(HudFormat::GameIdFor(true, T::WAITING_OTHERS), G::Large);
    EXPECT_EQ(HudFormat::GameIdFor(true, T::READY_FOR_FIGHT), G::Large);
    EXPECT_EQ(HudFormat::GameIdFor(true, T::FIGHTING), G::Small);
    EXPECT_EQ(HudFormat::GameIdFor(true, T::ENDING), G::None);
}

TEST(HudFormat, BeadProgressAndSkillKinds) {
    // 130 lies 30 into the span of 60 from 100 to 160, which fills half the bar.
    auto p = HudFormat::BeadProgressOf(130, 100, 160);
    EXPECT_FLOAT_EQ(p.fill, 0.5f);
    EXPECT_EQ(p.text, "30/60");
    // Start and goal are equal, so there is no span to divide by and the bar is full.
    p = HudFormat::BeadProgressOf(900, 500, 500);  // the last level
    EXPECT_FLOAT_EQ(p.fill, 1.0f);
    EXPECT_EQ(p.text, "Max");
    p = HudFormat::BeadProgressOf(10, 40, 20);  // a goal table that runs backwards
    EXPECT_FLOAT_EQ(p.fill, 1.0f);

    EXPECT_EQ(HudFormat::SkillCategory("Stat_Hp_Bonus"), 0);
    EXPECT_EQ(HudFormat::SkillCategory("PDW_Mine"), 1);
    EXPECT_EQ(HudFormat::SkillCategory("Effect_Shield"), 2);
    EXPECT_EQ(HudFormat::SkillCategory("Default"), -1);
}

}  // namespace
}  // namespace quillet
