#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Fields.h"
#include "game/backend/AccountFailure.h"
#include "game/backend/GameCompleteResultData.h"
#include "game/backend/HeroModel.h"
#include "game/match/BattleResult.h"
#include "game/match/MatchTypes.h"
#include "services/ads/AdvertNetwork.h"

namespace quillet {

class OutgameUi;
class ServerNetworkManager;

/// Runs the lobby, afresh at every load of the lobby scene: signs the player in (guest or the
/// games service), reports the match just played, shows its disconnect reason, picks the hero,
/// refreshes the lobby and shows the news once per version; starts matches, answers the back key
/// with a quit question, refreshes the account when the game comes back from the background and
/// binds a guest account to the games service. Also the lobby's economy: hero choice, boxes,
/// purchases with coins and the advert rewards. Every backend or advert operation shows the busy
/// overlay until it answers either way.
class OutgameController : public Component {
public:
    static constexpr const char* kDefaultHero = "hero_001_blackman";
    static constexpr const char* kSelectedHeroKey = "hero_selected_hero";
    static constexpr const char* kPlayCountKey = "stat_play_count";
    static constexpr const char* kReviewedMarketKey = "is_reviewed_market";
    static constexpr const char* kReviewedYoutubeKey = "is_reviewed_youtube";
    static constexpr const char* kShownNewsKey = "is_shown_news_version_";

    /// Seconds a failed games-service sign-in waits for the service before asking for the method.
    float platformWaitSeconds = 10;
    /// Set once the player agreed to watch a rewarded advert in this lobby visit.
    bool isAdShown = false;
    /// What the doubled-reward caller wants run once the reward is granted.
    std::function<void()> recentActionForSuccessfulAdd;

    static void Describe(Fields<OutgameController>& f) {
        f.add("platformWaitSeconds", &OutgameController::platformWaitSeconds);
    }

    static OutgameController* Instance(Machine& machine);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;

    // Sign-in.
    void RetrieveAuthKey();
    void OnRetrieveAuthkey();
    void OnFailedRetrieveAuthkey();
    void LogIn();
    void OnLogInComplete();
    void OnLogInFailure(AccountFailure failure);
    void BindAuthToExistingGuestAccount();

    // The match report and what follows it.
    /// Reports the waiting result, if any; `then` runs when the report has ended either way.
    void ReportGameResult(std::function<void()> then = {});
    void OnReportGameResultComplete(const GameCompleteResultData& data);
    void CheckReviews();

    // Match start.
    void StartIngame(std::optional<std::string> roomName, bool isJoinMode,
                     GameplayModeType gameplayMode);
    void StartIngameIO();

    void OpenNickNamePopup();
    void OnQuit();
    void ShowLoading();
    void HideLoading();
    void RefreshForApplicationRefocused();

    // Economy.
    void SelectHero(const HeroModel& selectedHero);
    void LoadSelectedHero();
    void NormalBoxOpen();
    void PurchaseItem(const std::string& bundleId);
    void PurchaseSkin(const HeroModel& hero);
    void ShowFreeCoinAds();
    void ShowRewardAds(std::function<void()> onSuccessfullyAdded);

    /// The sign-in of this lobby visit has completed.
    bool signedIn() const { return signedIn_; }
    /// A match report is on its way.
    bool reporting() const { return reporting_; }
    /// A match start has been asked for.
    bool starting() const { return starting_; }
    /// The coins around the last successful report of this visit.
    struct ReportRecord {
        int coinsBefore = 0;
        int coinsAfter = 0;
        int rewardCoin = 0;
    };
    const std::optional<ReportRecord>& lastReport() const { return lastReport_; }

private:
    OutgameUi& Ui();
    ServerNetworkManager* Account();
    Routine RetryRetriveAuthKey();
    Routine StartIngameAfter();
    void AfterReport();
    void ReceiveWeeklyReward();
    void ShowNews();
    void OnShowFreeCoinAds(ads::AdvertOutcome outcome);
    void ReceiveFreeCoin();
    void OnReceiveFreeCoin();
    void OnRewardAdsShown(ads::AdvertOutcome outcome);
    void ReceiveDoubleReward();
    void OnReceiveDoubleReward(int receivedAmount);
    void OnPurchseItem();
    void ShowRewardedAdvert(std::function<void(ads::AdvertOutcome)> onComplete);
    void AskToPurchase(const std::string& itemText, std::function<void()> purchase);

    bool signedIn_ = false;
    bool reporting_ = false;
    bool starting_ = false;
    std::optional<ReportRecord> lastReport_;
    std::vector<BattleResult> reportedRows_;
};

}  // namespace quillet
