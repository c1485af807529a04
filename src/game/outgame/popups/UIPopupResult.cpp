/*
 * Fills the result screen from the values of one finished match. OpenWithValues writes the rows,
 * texts and experience bar, opens the level-up popup if the level changed, and starts
 * CoverRoutine, which holds the cover and fades it out to uncover the panel. recentCoin links the
 * opening to a later rewarded advert, whose success shows twice that amount and removes the offer.
 * Closing refreshes the lobby.
 */
#include "game/outgame/popups/UIPopupResult.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/TextFormat.h"
#include "engine/ui/AlphaGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/hud/ListItemScore.h"
#include "game/outgame/OutgameActions.h"
#include "game/outgame/popups/UIPopupLevelup.h"
#include "game/ui/UIManager.h"

namespace quillet {

void UIPopupResult::Wire() {
    OnButton("Panel/Rewards/Double", &UIPopupResult::OnRewardVideoButton);
    OnButton("Panel/OK", &UIPopupResult::Close);
}

void UIPopupResult::Open() {
    WarnOpenWithoutValues("UIPopupResult");
}

std::string UIPopupResult::GetOrdinalSuffix(int num) {
    std::string digits = std::to_string(num);
    auto endsWith = [&](std::string_view tail) { return digits.ends_with(tail); };
    // The teens must be tested before the single digits: 111 ends in "1" but takes "th", while 21
    // falls through to "st".
    if (endsWith("11") || endsWith("12") || endsWith("13")) return "th";
    if (endsWith("1")) return "st";
    if (endsWith("2")) return "nd";
    if (endsWith("3")) return "rd";
    return "th";
}

std::string UIPopupResult::RankWithSuffix(int rank) {
    return FormatValue(FormatArg(rank), "#,###0.#").text + GetOrdinalSuffix(rank);
}

// For literal text: the localisation key is cleared, so the element no longer carries the key of
// an earlier text.
void UIPopupResult::SetText(const std::string& path, std::string text) {
    if (auto* t = Find<ui::Text>(path)) {
        t->localisationKey.clear();
        t->text = std::move(text);
    }
}

void UIPopupResult::SetKey(const std::string& path, const std::string& key,
                           std::vector<FormatArg> args) {
    if (auto* t = Find<ui::Text>(path)) {
        t->SetLocalisationKey(key);
        t->SetFormatArgs(std::move(args));
    }
}

void UIPopupResult::OpenWithValues(const std::vector<BattleResult>& battleResult, int previousLevel,
                                   int currentLevel, int nextLevel, bool isMaxLevel,
                                   int requiredEXP, int currentEXP, int rewardCoin, int rewardXP,
                                   int currentElo, int currentRank) {
    UIPopup::Open();
    // Rows beyond the list keep what they showed.
    if (GameObject* list = Child(scoreItemList)) {
        size_t i = 0;
        for (Transform* t : list->transform().children()) {
            // Children without a ListItemScore are skipped and do not use up a place, so the ranks
            // stay 1, 2, 3 without gaps.
            auto* row = t->gameObject().GetComponent<ListItemScore>();
            if (!row) continue;
            if (i >= battleResult.size()) break;
            row->SetValues(static_cast<int>(i) + 1, battleResult[i]);
            ++i;
        }
    }
    std::string rank = RankWithSuffix(currentRank);
    // The panel and the cover show the same rating and rank, written in one pass so that they
    // cannot differ.
    for (auto [desc, rating, rankText] :
         {std::tuple{ThumbnailDescText, ThumbnailRatingText, ThumbnailRankText},
          std::tuple{CoverDescText, CoverRatingText, CoverRankText}}) {
        SetKey(desc, "UI.Result.Rating");
        SetText(rating, std::to_string(currentElo));
        SetKey(rankText, "UI.Result.Rank", {rank});
    }
    SetText(currentLevelText, std::to_string(currentLevel));
    SetText(nextLevelText, std::to_string(nextLevel));
    // With 30 of 120 points the bar is filled to 0.25. The clamp keeps it between 0 and 1, and a
    // requirement of 0 or less gives a full bar instead of a division by zero.
    if (auto* bar = Find<ui::Image>(expSlider))
        bar->fillAmount =
            requiredEXP > 0
                ? std::clamp(static_cast<float>(currentEXP) / static_cast<float>(requiredEXP), 0.0f,
                             1.0f)
                : 1.0f;
    // Below the top level the text gives the points still needed, 90 for 30 of 120.
    if (isMaxLevel)
        SetKey(leftEXPText, "UI.Result.MaxLevel");
    else
        SetKey(leftEXPText, "UI.Result.XpLeft", {requiredEXP - currentEXP});
    SetKey(rewardXPDesc, "UI.Result.Xp");
    SetText(rewardXPText, std::to_string(rewardXP) + "xp");
    SetKey(rewardCoinDesc, "UI.Result.Coins");
    SetKey(rewardCoinText, "UI.Result.CoinValue", {CoinText(rewardCoin)});
    recentCoin = rewardCoin;
    // An earlier result may have hidden the offer after its coins were doubled, so each opening
    // shows it again.
    if (GameObject* d = Child("Panel/Rewards/Double")) d->SetActive(true);

    // Any difference in level counts, and the box count passed on is always 1.
    if (currentLevel != previousLevel)
        if (auto* levelup = UIManager::FindPopup<UIPopupLevelup>(machine()))
            levelup->OpenWithValues(currentLevel, 1);

    // The previous fade left the cover inactive and nearly transparent, so both are reset before a
    // new one starts.
    if (GameObject* c = Child(cover)) {
        c->SetActive(true);
        if (auto* group = c->GetComponent<ui::AlphaGroup>()) group->alpha = 1.0f;
    }
    // A routine still running from an earlier opening would fade and hide the same cover, so it is
    // stopped first.
    StopRoutine(coverRoutine_);
    coverRoutine_ = StartRoutine(CoverRoutine());
}

std::string UIPopupResult::CoinText(int coins) {
    return FormatValue(FormatArg(coins), "#,###0.#").text;
}

// With a fade of 1 second, 0.25 seconds in gives an alpha of 0.75. A coverFade of 0 skips the
// loop, and so the division; a cover without an AlphaGroup vanishes right after the hold.
Routine UIPopupResult::CoverRoutine() {
    co_await Wait(coverHold);
    GameObject* c = Child(cover);
    auto* group = c ? c->GetComponent<ui::AlphaGroup>() : nullptr;
    float elapsed = 0;
    while (group && elapsed < coverFade) {
        group->alpha = 1.0f - elapsed / coverFade;
        co_await NextFrame();
        elapsed += machine().clock().deltaTime();
    }
    if (c) c->SetActive(false);
    coverRoutine_ = {};
}

void UIPopupResult::OnRewardVideoButton() {
    // The advert may outlast the popup, so the callback tests the Ref first.
    Ref<UIPopupResult> self(this);
    OutgameActions::ShowRewardAds(machine(), [self] {
        if (self) self->OnSuccessfullyAdded();
    });
}

// Changes only what is shown: 250 coins become 500 in the text, while recentCoin keeps the single
// amount.
void UIPopupResult::OnSuccessfullyAdded() {
    SetKey(rewardCoinText, "UI.Result.CoinValue", {CoinText(recentCoin * 2)});
    // The reward can be doubled once.
    if (GameObject* d = Child("Panel/Rewards/Double")) d->SetActive(false);
}

// Ignored during the opening and closing animations, so the lobby is refreshed once for each close
// that goes through.
void UIPopupResult::Close() {
    if (isOpening || isClosing) return;
    UIPopup::Close();
    OutgameActions::RefreshLobby(machine());
}

}  // namespace quillet
