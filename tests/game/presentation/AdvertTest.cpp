/*
 * Drives the rewarded and the full-screen advert managers over a simulated house network and
 * checks what comes back. Adverts installs the network, then the account, then both managers, and
 * runs one frame before a test touches them. ShowRewarded sends one request, lets frames run and
 * returns the outcomes with the path taken, which it reads from the log because the path can
 * change from one request to the next. The tests cover the outcome on each path, the interactive
 * card, overlapping requests, a network that stays silent, the no-ads privilege and the unit id of
 * each platform.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/Machine.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/presentation/HouseAdverts.h"
#include "game/presentation/InterstitialManager.h"
#include "game/presentation/InterstitialRewardedManager.h"

namespace quillet {
namespace {

using ads::AdvertOutcome;
using ads::HouseAdvertMode;

/// One machine with both advert managers over the house network.
struct Adverts {
    Machine m;
    ads::HouseAdvertNetwork* house = nullptr;
    ServerNetworkManager* account = nullptr;
    InterstitialManager* fullScreen = nullptr;
    InterstitialRewardedManager* rewarded = nullptr;

    // The network and the account are created ahead of the managers, so both are in place when the
    // closing step runs the managers' first frame. Capture is switched on first because the tests
    // read the log back with Count and Contains.
    explicit Adverts(HouseAdvertMode mode, Platform platform = Platform::Desktop, uint64_t seed = 1)
        : m(Config(platform, seed)) {
        m.log().setCapture(true);
        m.log().setSink({});
        house = &HouseAdverts::Install(m, mode);
        GameObject& managers = m.CreateObject("Managers");
        account = &managers.AddComponent<ServerNetworkManager>();
        GameObject& object = m.CreateObject("Adverts");
        fullScreen = &object.AddComponent<InterstitialManager>();
        rewarded = &object.AddComponent<InterstitialRewardedManager>();
        m.Step(1.0 / 30);
    }
    static MachineConfig Config(Platform platform, uint64_t seed) {
        MachineConfig c;
        c.device.platform = platform;
        c.seed = seed;
        return c;
    }
    void Step(double seconds) {
        // Thirtieths are added up until they reach the wanted time, so the loop covers at least
        // that time and overshoots by about a frame at most: 0.5 seconds takes 15 or 16 frames.
        for (double t = 0; t < seconds; t += 1.0 / 30) m.Step(1.0 / 30);
    }
    /// One rewarded request; its outcomes (empty while it has none) and the path it took.
    struct Shown {
        std::vector<AdvertOutcome> outcomes;
        bool videoPath = false;
    };
    Shown ShowRewarded(double wait = 0.5) {
        Shown shown;
        // Earlier requests on the same machine leave their own lines in the log, so only an
        // increase over this count belongs to the new request. It is compared before any frame
        // runs, which means the path has to be logged inside ShowAds itself.
        const size_t before = m.log().Count("ShowVideoNetworkAds");
        // The callback writes into a local through a reference, so the wait must be long enough
        // for the answer to arrive before this function returns.
        rewarded->ShowAds([&shown](AdvertOutcome o) { shown.outcomes.push_back(o); });
        shown.videoPath = m.log().Count("ShowVideoNetworkAds") > before;
        Step(wait);
        return shown;
    }
};

TEST(RewardedAdvertTest, EachOutcomeOnBothPathsCompletesOnce) {
    // Closing early is skipped on the placement path, and failed on the unit path: the unit
    // reports rewarded only for an advert watched to the end.
    struct Case {
        HouseAdvertMode mode;
        AdvertOutcome video, unit;
    } cases[] = {
        {HouseAdvertMode::Finished, AdvertOutcome::Finished, AdvertOutcome::Finished},
        {HouseAdvertMode::Skipped, AdvertOutcome::Skipped, AdvertOutcome::Failed},
        {HouseAdvertMode::Failed, AdvertOutcome::Failed, AdvertOutcome::Failed},
        {HouseAdvertMode::NotReady, AdvertOutcome::Failed, AdvertOutcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ads::HouseAdvertModeName(c.mode)));
        Adverts a(c.mode);
        a.rewarded->Init();
        bool sawVideo = false, sawUnit = false;
        // The path is drawn for each request, so it takes many of them on one machine to be sure
        // of meeting both.
        for (int i = 0; i < 24; ++i) {
            auto shown = a.ShowRewarded();
            // None would mean the request still waits, two that the callback ran twice.
            ASSERT_EQ(shown.outcomes.size(), 1u);
            EXPECT_EQ(shown.outcomes[0], shown.videoPath ? c.video : c.unit);
            (shown.videoPath ? sawVideo : sawUnit) = true;
            EXPECT_FALSE(a.rewarded->pending());
        }
        EXPECT_TRUE(sawUnit);
        // A network with nothing ready is never asked through its placement.
        EXPECT_EQ(sawVideo, c.mode != HouseAdvertMode::NotReady);
    }
}

TEST(RewardedAdvertTest, TheCardCountsDownAndItsCloseButtonSkips) {
    Adverts a(HouseAdvertMode::Interactive);
    for (bool closeEarly : {false, true}) {
        SCOPED_TRACE(closeEarly ? "closed early" : "watched");
        std::optional<AdvertOutcome> outcome;
        bool videoPath = false;
        // Draws until each path was seen once with each way of ending.
        for (int tries = 0; tries < 2; ++tries) {
            // Cleared for each try, so that the outcome of the previous advert cannot satisfy the
            // check further down.
            outcome.reset();
            const size_t before = a.m.log().Count("ShowVideoNetworkAds");
            a.rewarded->ShowAds([&](AdvertOutcome o) { outcome = o; });
            videoPath = a.m.log().Count("ShowVideoNetworkAds") > before;
            a.Step(0.2);
            ASSERT_TRUE(a.house->showing().has_value());
            // After 0.2 seconds between four and five seconds are left on the card, so the 5.0
            // seconds stepped below outlast it when nobody closes it.
            EXPECT_LT(a.house->showing()->remaining, 5.0);
            EXPECT_GT(a.house->showing()->remaining, 4.0);
            EXPECT_FALSE(a.house->showing()->card.titleKey.empty());
            if (closeEarly) a.house->CloseCard();
            a.Step(closeEarly ? 0.2 : 5.0);
            EXPECT_FALSE(a.house->showing().has_value());
            ASSERT_TRUE(outcome.has_value());
            const AdvertOutcome expected =
                !closeEarly ? AdvertOutcome::Finished
                            : (videoPath ? AdvertOutcome::Skipped : AdvertOutcome::Failed);
            EXPECT_EQ(*outcome, expected);
        }
    }
}

TEST(RewardedAdvertTest, ASecondRequestWhilePendingIsDroppedAndItsCallbackNeverRuns) {
    Adverts a(HouseAdvertMode::Interactive);
    int first = 0, second = 0;
    a.rewarded->ShowAds([&](AdvertOutcome) { ++first; });
    a.Step(0.2);
    a.rewarded->ShowAds([&](AdvertOutcome) { ++second; });
    EXPECT_TRUE(a.m.log().Contains("InterstitialRewardedManager: Already trying to show ads!"));
    // Six seconds outlast the first card. Had the second request been queued instead of dropped,
    // its advert would have started by then and shown() would be 2.
    a.Step(6);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(a.house->shown(), 1);
}

/// A network that takes requests and never answers.
class SilentNetwork final : public ads::AdvertNetwork {
public:
    // Ready for a placement but never loaded for a unit: whichever path the manager draws, it ends
    // up waiting for an answer.
    bool IsReady(std::string_view) const override { return true; }
    void Show(std::string_view, std::function<void(AdvertOutcome)>) override {}
    void Request(const std::string&, bool, ads::AdvertHandlers) override {}
    bool IsLoaded(const std::string&) const override { return false; }
    void ShowLoaded(const std::string&) override {}
};

TEST(RewardedAdvertTest, ARequestTheNetworkNeverAnswersFailsAfterAMinute) {
    Adverts a(HouseAdvertMode::Finished);
    // The swap comes after the manager's first frame, so it works only because the manager uses
    // the network registered at the time of the request.
    a.m.services().Own<ads::AdvertNetwork>(std::make_shared<SilentNetwork>());
    std::vector<AdvertOutcome> outcomes;
    a.rewarded->ShowAds([&](AdvertOutcome o) { outcomes.push_back(o); });
    a.Step(59);
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(a.rewarded->pending());
    // 59 seconds fall just short of the limit and about 60.5 in total just past it, so the timeout
    // must lie between the two checks. Comparing the whole list also shows that the failure is
    // reported once.
    a.Step(1.5);
    ASSERT_EQ(outcomes, std::vector<AdvertOutcome>{AdvertOutcome::Failed});
    EXPECT_FALSE(a.rewarded->pending());
    // A new request is taken again.
    a.rewarded->ShowAds([&](AdvertOutcome o) { outcomes.push_back(o); });
    EXPECT_TRUE(a.rewarded->pending());
}

TEST(FullScreenAdvertTest, TheNoAdsPrivilegeStopsFullScreenAdvertsButNotRewardedOnes) {
    for (bool noAds : {false, true}) {
        SCOPED_TRACE(noAds ? "no ads" : "ads");
        Adverts a(HouseAdvertMode::Finished);
        a.account->EditAccount().isAdsRemoved = noAds;
        a.fullScreen->Init();
        // Several requests are made because the check below needs just one advert shown without
        // the privilege, and must find none with it.
        for (int i = 0; i < 8; ++i) {
            a.fullScreen->ShowAds();
            a.Step(0.2);
        }
        EXPECT_EQ(a.house->shown() > 0, !noAds);
        const int before = a.house->shown();
        auto shown = a.ShowRewarded();
        ASSERT_EQ(shown.outcomes.size(), 1u);
        EXPECT_EQ(shown.outcomes[0], AdvertOutcome::Finished);
        // Counted from the value before the request, since the number of full-screen adverts shown
        // so far is not fixed.
        EXPECT_EQ(a.house->shown(), before + 1);
    }
}

TEST(FullScreenAdvertTest, TheUnitIdFollowsThePlatform) {
    struct Case {
        Platform platform;
        const char* unit;
    } cases[] = {
        {Platform::Desktop, "unexpected_platform"},
        {Platform::Android, "quillet-house-android-fullscreen"},
        {Platform::IOS, "quillet-house-ios-fullscreen"},
    };
    for (const Case& c : cases) {
        // The platform is part of the machine's configuration, so each case needs a machine of its
        // own.
        Adverts a(HouseAdvertMode::Finished, c.platform);
        a.fullScreen->Init();
        EXPECT_EQ(a.fullScreen->unitId(), c.unit);
        a.fullScreen->Init();  // once per instance
        EXPECT_EQ(a.m.log().Count("InterstitialManager.InitIntestitial"), 1u);
    }
}

}  // namespace
}  // namespace quillet
