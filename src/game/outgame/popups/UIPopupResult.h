#pragma once

#include <string>
#include <vector>

#include "engine/TextFormat.h"
#include "game/match/BattleResult.h"
#include "game/ui/UIPopup.h"

namespace quillet {

/// The match result: the score rows, the rating and rank (first large on a cover that fades,
/// then small), levels and experience, the rewards, and the offer to double the coins by
/// watching a rewarded advert. A level change opens the level-up popup over it.
class UIPopupResult : public UIPopup {
public:
    std::string scoreItemList = "Panel/Scores";
    std::string currentLevelText = "Panel/Level/Current";
    std::string nextLevelText = "Panel/Level/Next";
    std::string leftEXPText = "Panel/Level/Left";
    std::string expSlider = "Panel/Level/Bar/Fill";
    std::string rewardXPDesc = "Panel/Rewards/Xp/Desc";
    std::string rewardXPText = "Panel/Rewards/Xp/Value";
    std::string rewardCoinDesc = "Panel/Rewards/Coins/Desc";
    std::string rewardCoinText = "Panel/Rewards/Coins/Value";
    std::string ThumbnailDescText = "Panel/Rating/Desc";
    std::string ThumbnailRatingText = "Panel/Rating/Value";
    std::string ThumbnailRankText = "Panel/Rating/Rank";
    std::string cover = "Cover";
    std::string CoverDescText = "Cover/Desc";
    std::string CoverRatingText = "Cover/Rating";
    std::string CoverRankText = "Cover/Rank";
    float coverHold = 1.0f;
    float coverFade = 1.0f;
    int recentCoin = 0;

    static void Describe(Fields<UIPopupResult>& f) {
        DescribePopup(f);
        f.add("coverHold", &UIPopupResult::coverHold).add("coverFade", &UIPopupResult::coverFade);
    }

    void Open() override;
    void OpenWithValues(const std::vector<BattleResult>& battleResult, int previousLevel,
                        int currentLevel, int nextLevel, bool isMaxLevel, int requiredEXP,
                        int currentEXP, int rewardCoin, int rewardXP, int currentElo,
                        int currentRank);
    void OnRewardVideoButton();
    void OnSuccessfullyAdded();
    /// A coin amount with thousands separators.
    static std::string CoinText(int coins);
    void Close() override;

    /// "st", "nd", "rd" or "th" for the number's decimal text.
    static std::string GetOrdinalSuffix(int num);
    /// The rank as shown: grouped digits and the suffix ("1,021st").
    static std::string RankWithSuffix(int rank);

protected:
    void Wire() override;

private:
    void SetText(const std::string& path, std::string text);
    void SetKey(const std::string& path, const std::string& key, std::vector<FormatArg> args = {});

    Routine CoverRoutine();
    RoutineHandle coverRoutine_;
};

}  // namespace quillet
