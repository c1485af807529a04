/*
 * Shows the account's state in the lobby's widgets and turns button presses into popups, match
 * starts and a page visit. Start wires the buttons, then finds the hero figure, then refreshes.
 * Nothing here subscribes to account changes, so new values appear when Refresh or one of its
 * three parts runs again. Widgets are looked up by path at each use and a missing one is skipped,
 * so a layout may leave parts out.
 */
#include "game/outgame/UIViewOutgameMain.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/TextFormat.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/flow/SceneChangeManager.h"
#include "game/outgame/ExperienceCurve.h"
#include "game/outgame/HeroTexts.h"
#include "game/outgame/OutgameActions.h"
#include "game/outgame/OutgameController.h"
#include "game/outgame/OutgameUi.h"
#include "game/outgame/PageOpen.h"
#include "game/outgame/popups/UIPopupCoupon.h"
#include "game/outgame/popups/UIPopupLeaderBoard.h"
#include "game/outgame/popups/UIPopupOption.h"
#include "game/outgame/popups/UIPopupStart.h"
#include "game/presentation/DragObjectToRotate.h"
#include "game/presentation/InterstitialRewardedManager.h"
#include "game/ui/UIManager.h"

namespace quillet {

namespace {

std::string Grouped(int value) {
    return FormatValue(FormatArg(value), "#,###0.#").text;
}

}  // namespace

UIViewOutgameMain* UIViewOutgameMain::Instance(Machine& machine) {
    return machine.scenes().FindObjectOfType<UIViewOutgameMain>();
}

template <typename T>
T* UIViewOutgameMain::Widget(std::string_view path) const {
    // Searches on each call and caches nothing, so a widget replaced in the tree is picked up at
    // the next use. Callers test the result for null.
    return ui::UiSystem::Find<T>(gameObject(), path);
}

void UIViewOutgameMain::SetActive(std::string_view path, bool active) {
    // A path that leads to no object is ignored without a warning.
    if (GameObject* o = ui::UiSystem::FindObject(gameObject(), path)) o->SetActive(active);
}

void UIViewOutgameMain::Start() {
    Wire();
    // Must come before Refresh: ShowHero dresses the figure through skinApplier, which may still
    // be empty until this lookup has run.
    FindFigure();
    Refresh();
}

void UIViewOutgameMain::On(std::string_view path, void (UIViewOutgameMain::*action)()) {
    auto* button = Widget<ui::Button>(path);
    // A missing button costs a warning and its own action; the remaining buttons are still wired.
    if (!button) {
        machine().log().Warning("UIViewOutgameMain: no button at " + std::string(path));
        return;
    }
    // The button keeps the handler, so it holds a Ref instead of a bare this. A press that arrives
    // after the view is gone then finds the Ref empty and does nothing.
    Ref<UIViewOutgameMain> self(this);
    button->onClick = [self, action] {
        if (self) ((*self).*action)();
    };
}

void UIViewOutgameMain::FindFigure() {
    // The first slash splits the path: "Lobby Stage/Preview Hero" gives the scene object "Lobby
    // Stage" and the path "Preview Hero" below it. Without a slash, substr takes the whole string
    // and the scene object itself is the figure.
    const auto slash = heroFigure.find('/');
    GameObject* root = machine().scenes().Find(heroFigure.substr(0, slash));
    GameObject* figure = !root || slash == std::string::npos
                             ? root
                             : ui::UiSystem::FindObject(*root, heroFigure.substr(slash + 1));
    if (!figure) {
        machine().log().Warning("UIViewOutgameMain: no hero figure at " + heroFigure);
        return;
    }
    // An applier set through the fields wins over the search. If the figure has no "Body" child
    // the Ref stays empty and ShowHero leaves the figure's skin alone.
    if (!skinApplier)
        if (Transform* body = figure->transform().Find("Body"))
            skinApplier = Ref<SkinApplier>(body->gameObject().GetComponent<SkinApplier>());
    // A drag target that is already set is kept in the same way.
    if (auto* drag = Widget<DragObjectToRotate>(heroDragArea); drag && !drag->targetTransform)
        drag->targetTransform = Ref<Transform>(&figure->transform());
}

void UIViewOutgameMain::Wire() {
    // Only the first call wires; later calls leave the handlers as they are.
    if (wired_) return;
    wired_ = true;
    On(battleButton, &UIViewOutgameMain::OnBattleButton);
    On(ioButton, &UIViewOutgameMain::OnQuickIoButton);
    On(inventoryButton, &UIViewOutgameMain::OnInventoryButton);
    On(shopButton, &UIViewOutgameMain::OnShopButton);
    On(optionsButton, &UIViewOutgameMain::OnOptionsButton);
    On(leaderboardButton, &UIViewOutgameMain::OnLeaderboardButton);
    On(couponButton, &UIViewOutgameMain::OnCouponButton);
    On(freeCoinButton, &UIViewOutgameMain::OnFreeCoinButton);
    On(newsButton, &UIViewOutgameMain::OnNewsLinkButton);
}

void UIViewOutgameMain::Refresh() {
    RefreshTopbar();
    RefreshCharacterInfo();
    RefreshBottombar();
}

void UIViewOutgameMain::RefreshTopbar() {
    auto* manager = ServerNetworkManager::Instance(machine());
    // Without a network manager there is no account to read, so the bar keeps what it showed
    // before.
    if (!manager) return;
    const AccountState& account = manager->Account();
    const std::string name = account.NickNameWithoutTail();
    if (auto* t = Widget<ui::Text>(nickNameText)) t->text = name;
    // The desktop has no profile pictures: the avatar shows the name's first letter.
    if (auto* t = Widget<ui::Text>(socialInitialText)) t->text = Utf16Prefix(name, 1);
    // With an empty name there is no initial to show, so the silhouette fills the avatar instead.
    SetActive(socialPlaceholder, name.empty());
    const int level = account.level;
    if (auto* t = Widget<ui::Text>(levelText)) t->text = std::to_string(level);
    const auto progress = ExperienceCurve::Of(level, account.exp);
    if (auto* bar = Widget<ui::Image>(expSlider)) bar->fillAmount = progress.Fraction();
    if (auto* t = Widget<ui::Text>(expText)) {
        // Below the top level the text gives the progress within the current level, so 40 of a
        // step of 100 reads "(40/100)". At the top level the word replaces the numbers.
        if (level < account.maxLevel)
            t->text = FormatText("({0}/{1})", {progress.progress, progress.step}).text;
        else
            t->text = "Max";
    }
    if (auto* t = Widget<ui::Text>(boxText)) t->text = Grouped(account.box);
    if (auto* t = Widget<ui::Text>(coinText)) t->text = Grouped(account.coin);
}

// Index 3 and anything outside 0 to 2 get the legendary colour, so a caller must sort out unknown
// ranks first, as ShowHero does with negative ones.
Color UIViewOutgameMain::RankColor(int rankIndex) const {
    switch (rankIndex) {
        case 0:
            return normalColor;
        case 1:
            return rareColor;
        case 2:
            return heroicColor;
        default:
            return legendaryColor;
    }
}

void UIViewOutgameMain::ShowHero(const HeroModel& hero) {
    Localisation& table = machine().localisation();
    // A hero with skin id 0 changes neither the figure nor shownSkin_; both stay with the last
    // hero that had a skin.
    if (hero.skinID != 0) {
        shownSkin_ = HeroTexts::SkinName(hero.skinID);
        if (skinApplier) skinApplier->ApplySkin(shownSkin_);
    }
    if (auto* t = Widget<ui::Text>(characterNameText)) t->text = HeroTexts::Name(table, hero);
    if (auto* t = Widget<ui::Text>(characterDescText)) t->text = HeroTexts::BonusLines(table, hero);
    // The plate grows with the bonus list: three bonuses give 240 + 3 * 40 = 360, an empty list
    // gives 240.
    if (auto* plate = Widget<ui::Widget>(infoPlate))
        plate->size.y =
            kInfoPlateBaseHeight + kInfoPlateLineHeight * static_cast<float>(hero.bonusList.size());
    // An unknown rank leaves the panel as it was.
    const int rank = HeroTexts::RankIndex(hero.rank);
    if (rank < 0) return;
    const Color colour = RankColor(rank);
    if (auto* border = Widget<ui::Image>(infoPlateBorder)) border->color = colour;
    if (auto* chip = Widget<ui::Image>(characterRankPlate)) chip->color = colour;
    // The label gets a key built from the rank instead of finished text: rank "hero_rare" becomes
    // "Hero.Rank.hero_rare". Each rank needs an entry under that prefix.
    if (auto* t = Widget<ui::Text>(characterRankText))
        t->SetLocalisationKey("Hero.Rank." + hero.rank);
}

void UIViewOutgameMain::RefreshCharacterInfo() {
    auto* manager = ServerNetworkManager::Instance(machine());
    if (!manager) return;
    const AccountState& account = manager->Account();
    const HeroModel* hero = account.SelectedHero();
    // With no selected hero the whole panel is hidden, and its texts keep the previous hero's
    // values until another one is shown.
    SetActive(infoPlate, hero != nullptr);
    if (hero) ShowHero(*hero);

    // A phone store of one maker has no coupons: the free-coin button takes the coupon's place.
    const bool ios = machine().device().platform == Platform::IOS;
    auto* coupon = Widget<ui::Widget>(couponButton);
    auto* freeCoin = Widget<ui::Widget>(freeCoinButton);
    // The coupon button itself never moves here, so repeating the refresh gives the same place.
    // Both widgets must exist for the move.
    if (ios && coupon && freeCoin) freeCoin->position = coupon->position;
    SetActive(couponButton, !ios);
    auto* adverts = InterstitialRewardedManager::Instance(machine());
    // Offered while tickets are left and a video is ready at this moment. A video that becomes
    // ready later shows the button at the next refresh.
    SetActive(freeCoinButton, account.adTicket != 0 && adverts && adverts->IsVideoReady());
    SetActive(newsButton, NewsButtonShows());
}

bool UIViewOutgameMain::NewsButtonShows() const {
    auto* manager = ServerNetworkManager::Instance(machine());
    // Version -1 stands for no news, and without a manager no version is known.
    if (!manager || manager->Account().newsVersion == -1) return false;
    auto* scenes = SceneChangeManager::Instance(machine());
    const int changes = scenes ? scenes->NumberOfSceneChanges() : 0;
    // The button appears after 0, 4, 8 and so on scene changes and stays hidden in between.
    // Without a scene manager the count is taken as 0, which lets it show.
    if (changes % 4 != 0) return false;
    // The click is remembered per version: following version 7 stores "is_news_link_clicked_7", so
    // version 8 brings the button back.
    return !machine().prefs().Has(kNewsClickedKey + std::to_string(manager->Account().newsVersion));
}

void UIViewOutgameMain::RefreshBottombar() {
    auto* manager = ServerNetworkManager::Instance(machine());
    if (!manager) return;
    const AccountState& account = manager->Account();
    const auto& heroes = account.heroList;
    const bool anyNew =
        std::any_of(heroes.begin(), heroes.end(), [](const HeroModel& h) { return h.isNew; });
    // The red mark means there is something to look at in the inventory: at least one box, or a
    // hero still flagged as new.
    SetActive(alertForInventory, account.box > 0 || anyNew);
}

void UIViewOutgameMain::OnBattleButton() {
    auto* manager = ServerNetworkManager::Instance(machine());
    // A build under store review plays at once, without the choices.
    if (manager && manager->Account().isInReview) {
        OutgameActions::StartIngame(machine(), std::nullopt, true, GameplayModeType::UNSET);
        return;
    }
    // Also reached when there is no network manager, since the review flag cannot be read then.
    if (auto* start = UIManager::FindPopup<UIPopupStart>(machine())) start->Open();
}

// Skips the start popup because the button already fixes the mode.
void UIViewOutgameMain::OnQuickIoButton() {
    OutgameActions::StartIngame(machine(), std::nullopt, true, GameplayModeType::F4A_IO);
}

void UIViewOutgameMain::OnFreeCoinButton() {
    if (auto* lobby = OutgameController::Instance(machine())) lobby->ShowFreeCoinAds();
}

void UIViewOutgameMain::OnNewsLinkButton() {
    auto* manager = ServerNetworkManager::Instance(machine());
    if (!manager) return;
    const AccountState& account = manager->Account();
    PageOpen::OpenUrl(machine(), account.newsLink);
    // Hidden directly, since no refresh follows the press.
    SetActive(newsButton, false);
    // NewsButtonShows tests only whether the key exists, so the stored value carries no meaning.
    machine().prefs().SetInt(kNewsClickedKey + std::to_string(account.newsVersion), 1);
}

// Inventory and shop open through OutgameUi because they take a starting tab; the options,
// leaderboard and coupon popups are found and opened directly.
void UIViewOutgameMain::OnInventoryButton() {
    if (auto* ui = OutgameUi::Instance(machine()))
        ui->OpenPopup(LobbyPopup::Inventory, {{"tab", inventoryTab}});
}

void UIViewOutgameMain::OnShopButton() {
    if (auto* ui = OutgameUi::Instance(machine()))
        ui->OpenPopup(LobbyPopup::Shop, {{"tab", shopTab}});
}

void UIViewOutgameMain::OnOptionsButton() {
    if (auto* options = UIManager::FindPopup<UIPopupOption>(machine())) options->Open();
}

void UIViewOutgameMain::OnLeaderboardButton() {
    if (auto* board = UIManager::FindPopup<UIPopupLeaderBoard>(machine())) board->Open();
}

void UIViewOutgameMain::OnCouponButton() {
    if (auto* coupon = UIManager::FindPopup<UIPopupCoupon>(machine())) coupon->Open();
}

}  // namespace quillet
