/*
 * Drives a lobby visit as a chain of asynchronous steps. Start picks an auth key by the saved
 * login mode, LogIn sends it to the backend, and OnLogInComplete then reports a waiting match
 * result, asks for the weekly reward, settles the hero and shows the news. A match start may send
 * the waiting result once more before it fades out and loads the match scene. Callbacks that use
 * the controller hold a Ref to it and test it first, since an answer can come after the lobby
 * scene has been reloaded. The loading canvas, raised around requests, also blocks the back key
 * and the refocus refresh.
 */
#include "game/outgame/OutgameController.h"

#include "engine/Machine.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/backend/SocialPlatformManager.h"
#include "game/flow/OptionManager.h"
#include "game/flow/PlayerInfoManager.h"
#include "game/flow/QuitRequest.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/flow/SceneChangeManager.h"
#include "game/match/BattleResultJson.h"
#include "game/outgame/HeadlessOutgameUi.h"
#include "game/outgame/PageOpen.h"
#include "game/outgame/WaitingGameResult.h"
#include "game/presentation/InterstitialManager.h"
#include "game/presentation/SoundManager.h"

namespace quillet {

namespace {

using LoginMode = OptionManager::LoginModeType;

constexpr const char* kIngame = "Ingame";
constexpr const char* kBindingFailed = "Binding Failed! You are not logged in.";

}  // namespace

OutgameController* OutgameController::Instance(Machine& machine) {
    return machine.Instance<OutgameController>();
}

void OutgameController::Awake() {
    // A lobby without a screen of its own still answers: headless, as configured by default.
    if (!OutgameUi::Instance(machine())) gameObject().AddComponent<HeadlessOutgameUi>();
}

// Gives callers a reference they need not test: if no screen is registered when asked, a headless
// one is added to this object on the spot.
OutgameUi& OutgameController::Ui() {
    OutgameUi* ui = OutgameUi::Instance(machine());
    if (!ui) ui = &gameObject().AddComponent<HeadlessOutgameUi>();
    return *ui;
}

// Logs the missing manager here, so that callers can simply return on null.
ServerNetworkManager* OutgameController::Account() {
    auto* account = ServerNetworkManager::Instance(machine());
    if (!account) machine().log().Error("OutgameController: no ServerNetworkManager");
    return account;
}

void OutgameController::Start() {
    if (auto* sound = SoundManager::Instance(machine())) sound->PlayBGMforMain();
    RetrieveAuthKey();
}

void OutgameController::ShowLoading() {
    Ui().ShowCanvas(OutgameUi::kLoadingCanvas);
}
void OutgameController::HideLoading() {
    Ui().HideCanvas(OutgameUi::kLoadingCanvas);
}

// ---- Sign-in -------------------------------------------------------------------------------

void OutgameController::RetrieveAuthKey() {
    auto* options = OptionManager::Instance(machine());
    // Without an OptionManager the player goes in as a guest.
    const LoginMode mode = options ? options->LoginMode() : LoginMode::GUEST;
    switch (mode) {
        case LoginMode::PLATFORM_DEFAULT: {
            ShowLoading();
            auto* social = SocialPlatformManager::Instance(machine());
            // Having no service at all takes the same route as a refused sign-in, so the wait and
            // the question about the method that follows it are handled in one place.
            if (!social) return OnFailedRetrieveAuthkey();
            Ref<OutgameController> self(this);
            social->LoginSocialService(
                [self] {
                    if (self) self->OnRetrieveAuthkey();
                },
                [self] {
                    if (self) self->OnFailedRetrieveAuthkey();
                });
            return;
        }
        case LoginMode::GUEST:
            ShowLoading();
            return OnRetrieveAuthkey();
        case LoginMode::UNSET:
            Ui().OpenPopup(LobbyPopup::AuthMethodSelect, nullptr);
            return;
    }
}

// Picks the key the backend will know the player by: the games service's user id when it is signed
// in, the device id otherwise. Guest mode comes through here too, so a guest whom the service
// already knows is moved to PLATFORM_DEFAULT. The device-id branch leaves the saved mode as it
// was.
void OutgameController::OnRetrieveAuthkey() {
    auto* account = Account();
    if (!account) return;
    auto* social = SocialPlatformManager::Instance(machine());
    if (social && social->IsAuthenticated()) {
        account->SetAuthKey(social->UserId());
        if (auto* options = OptionManager::Instance(machine()))
            options->SaveLoginMode(LoginMode::PLATFORM_DEFAULT);
    } else {
        account->SetAuthKey(machine().device().uniqueId);
    }
    machine().log().Info("OutgameController.OnRetrieveAuthkey");
    LogIn();
}

void OutgameController::OnFailedRetrieveAuthkey() {
    machine().log().Info("OutgameController.OnFailedRetrieveAuthkey");
    StartRoutine(RetryRetriveAuthKey());
}

// Polls once a frame, since the service may complete a sign-in after it has reported failure. With
// the clock at 40 and a wait of 10 it polls until 50; a wait of 0 goes straight to the question.
// Success resumes the normal path through OnRetrieveAuthkey.
Routine OutgameController::RetryRetriveAuthKey() {
    // The busy overlay stays up while the platform may still sign the player in.
    const double until = machine().clock().time() + platformWaitSeconds;
    while (machine().clock().time() < until) {
        auto* social = SocialPlatformManager::Instance(machine());
        if (social && social->IsAuthenticated()) {
            OnRetrieveAuthkey();
            co_return;
        }
        co_await NextFrame();
    }
    machine().log().Info("OutgameController.RetryRetriveAuthKey: asking for the sign-in method");
    // UNSET has to be saved before the reload: the next controller's RetrieveAuthKey reads it and
    // opens the method popup instead of trying the service again.
    if (auto* options = OptionManager::Instance(machine()))
        options->SaveLoginMode(LoginMode::UNSET);
    if (auto* scenes = SceneChangeManager::Instance(machine())) scenes->LoadOutGame(true);
}

void OutgameController::LogIn() {
    auto* account = Account();
    if (!account) return;
    Ref<OutgameController> self(this);
    account->Login(
        [self] {
            if (self) self->OnLogInComplete();
        },
        [self](AccountFailure failure) {
            if (self) self->OnLogInFailure(failure);
        });
}

// Handles failed logins and also the failures of RefreshForApplicationRefocused, so it takes the
// loading canvas down itself. Each branch offers a way to quit; an outdated game opens the market
// page first, and a network failure adds a retry that reloads the lobby.
void OutgameController::OnLogInFailure(AccountFailure failure) {
    machine().log().Info("OutgameController.OnLogInFailure");
    HideLoading();
    // The failure's own text completes the localisation key, so each AccountFailure value needs a
    // matching "UI.Message." entry.
    const std::string text =
        machine().localisation().Get("UI.Message." + std::string(AccountFailureText(failure)));
    Ref<OutgameController> self(this);
    auto quit = [self] {
        if (self) self->OnQuit();
    };
    // The lobby is still black: the alert goes over the fade.
    if (failure == AccountFailure::BelowMinVersion) {
        Ui().ShowAlert(
            text,
            [self] {
                if (!self) return;
                PageOpen::OpenMarketPage(self->machine());
                self->OnQuit();
            },
            [] {}, true);
    } else if (failure == AccountFailure::Network) {
        // A blinking connection is no reason to quit a desktop game: Retry starts the lobby again.
        Ui().ShowAlert(
            text, quit,
            [self] {
                if (!self) return;
                if (auto* scenes = SceneChangeManager::Instance(self->machine()))
                    scenes->LoadOutGame(true);
            },
            true, "UI.Alert.Retry");
    } else {
        Ui().ShowAlert(text, quit, nullptr, true);
    }
}

// Runs after each successful login. The reports, popups and requests started here overlap, as none
// of them is awaited; the ones that must follow each other are chained through callbacks instead.
void OutgameController::OnLogInComplete() {
    HideLoading();
    if (auto* adverts = InterstitialManager::Instance(machine())) {
        adverts->Init();
        auto* scenes = SceneChangeManager::Instance(machine());
        // Applies only when the player comes back from a match, and then about one time in three:
        // 33 of the numbers from 1 to 100 divide by 3, and 101 does not.
        if (scenes && scenes->PreviousSceneName() == kIngame &&
            machine().random().Range(1, 101) % 3 == 0)
            adverts->ShowAds();
    }
    auto* account = Account();
    if (account && account->Account().NickNameWithoutTail().empty()) OpenNickNamePopup();
    Ui().FadeIn();

    // A result the match left in memory only (no device store then) is kept now.
    auto* info = PlayerInfoManager::Instance(machine());
    // A stored result that is still waiting takes precedence, so it is not overwritten by the one
    // in memory. Without a RealtimeNetworkManager the match counts as not private.
    if (info && info->lastBattleResult && !WaitingGameResult::Waiting(machine().prefs())) {
        auto* net = RealtimeNetworkManager::Instance(machine());
        WaitingGameResult::Keep(machine().prefs(), *info->lastBattleResult,
                                info->lastBattleGameplayMode, net && net->isPrivateRoom(),
                                machine().log());
    }
    if (WaitingGameResult::Waiting(machine().prefs())) {
        // The weekly reward is asked for in the report's continuation, so its popup cannot come
        // ahead of the match result. CheckReviews does not wait for the answer.
        Ref<OutgameController> self(this);
        ReportGameResult([self] {
            if (self) self->AfterReport();
        });
        CheckReviews();
    } else {
        AfterReport();
    }

    if (auto* net = RealtimeNetworkManager::Instance(machine());
        net && !net->RecentDisconnectReason.empty()) {
        Ui().ShowAlert(net->RecentDisconnectReason, {}, nullptr, false);
        // Cleared once the alert has it, so that the next lobby load does not show the same reason
        // again.
        net->RecentDisconnectReason.clear();
    }
    // The hero is settled before the redraw, so the lobby shows the selection this visit will use.
    LoadSelectedHero();
    Ui().RefreshLobby();
    ShowNews();
    signedIn_ = true;
}

// Shows nothing for a newsVersion of -1. Otherwise each version has a flag of its own: version 7
// is remembered under "is_shown_news_version_7", so version 8 will still be shown. The flag is
// written when the popup opens, not when the player closes it.
void OutgameController::ShowNews() {
    auto* account = Account();
    if (!account || account->Account().newsVersion == -1) return;
    const std::string key = kShownNewsKey + std::to_string(account->Account().newsVersion);
    if (machine().prefs().Has(key)) return;
    Ui().OpenPopup(LobbyPopup::News, {{"version", account->Account().newsVersion},
                                      {"link", account->Account().newsLink}});
    machine().prefs().SetInt(key, 1);
    machine().prefs().Save();
}

void OutgameController::AfterReport() {
    ReceiveWeeklyReward();
}

// A failed request just takes the loading canvas down; the player gets no message, and the next
// lobby visit asks again.
void OutgameController::ReceiveWeeklyReward() {
    auto* account = Account();
    if (!account) return;
    ShowLoading();
    Ref<OutgameController> self(this);
    account->GetLastWeekReward(
        [self](bool didReceive, int receivedBox, int previousElo) {
            if (!self) return;
            self->HideLoading();
            if (!didReceive) return;
            self->Ui().OpenPopup(LobbyPopup::WeeklyReward,
                                 {{"receivedBox", receivedBox}, {"previousElo", previousElo}});
            self->Ui().RefreshLobby();
        },
        [self] {
            if (self) self->HideLoading();
        });
}

// ---- The match report ----------------------------------------------------------------------

void OutgameController::ReportGameResult(std::function<void()> then) {
    // With no account, or no stored result that loads, `then` still runs, and does so before this
    // call returns. Callers rely on that to carry on, so a new early return has to run it too.
    auto* account = Account();
    auto waiting = WaitingGameResult::Load(machine().prefs(), machine().log());
    if (!account || !waiting) {
        if (then) then();
        return;
    }
    ShowLoading();
    // Stays up until either answer arrives. StartIngame reads it so as not to send the same result
    // a second time.
    reporting_ = true;
    // Kept for OnReportGameResultComplete: the popup's rows come from the stored result, not from
    // the backend's answer.
    reportedRows_ = waiting->rows;
    // Read before the request, because the account's coins may have changed by the time the answer
    // comes. With 120 coins now and 150 then, the record holds 120 and 150 beside the reward the
    // backend names; if the account is gone by then, both are 120.
    const int coinsBefore = account->Account().coin;
    Ref<OutgameController> self(this);
    account->ReportGameComplete(
        waiting->arguments,
        [self, then, coinsBefore](const GameCompleteResultData& data) {
            if (!self) return;
            self->reporting_ = false;
            auto* account = self->Account();
            self->lastReport_ = ReportRecord{
                coinsBefore, account ? account->Account().coin : coinsBefore, data.rewardCoin};
            self->OnReportGameResultComplete(data);
            if (then) then();
        },
        [self, then](AccountFailure failure) {
            if (!self) return;
            self->reporting_ = false;
            self->HideLoading();
            // A transient failure leaves the stored result in place, so a match start or a later
            // lobby load can send it again.
            if (!IsTransient(failure)) {
                // The backend has seen it and will never take it: trying again cannot help.
                self->machine().log().Warning(
                    "OutgameController.ReportGameResult: the backend refused the result; it is "
                    "dropped");
                WaitingGameResult::Drop(self->machine().prefs(), self->machine().log());
                // The copy in memory has to go as well, or OnLogInComplete would store it again at
                // the next lobby load.
                if (auto* info = PlayerInfoManager::Instance(self->machine()))
                    info->lastBattleResult.reset();
            }
            if (then) then();
        });
}

// Forgets the result in memory and in the preferences before any popup opens, so a result the
// backend has accepted is not sent twice.
void OutgameController::OnReportGameResultComplete(const GameCompleteResultData& data) {
    HideLoading();
    if (auto* info = PlayerInfoManager::Instance(machine())) info->lastBattleResult.reset();
    WaitingGameResult::Drop(machine().prefs(), machine().log());
    Ui().OpenPopup(LobbyPopup::MatchResult, {{"previousLevel", data.previousLevel},
                                             {"currentLevel", data.currentLevel},
                                             {"reachedMaxLevel", data.reachedMaxLevel},
                                             {"requiredEXP", data.requiredEXP},
                                             {"currentEXP", data.currentEXP},
                                             {"rewardCoin", data.rewardCoin},
                                             {"rewardExp", data.rewardExp},
                                             {"currentElo", data.currentElo},
                                             {"rankByElo", data.rankByElo},
                                             {"rows", BattleResultsJson(reportedRows_)}});
    // The coins it brought over the full result.
    Ui().OpenPopup(LobbyPopup::GameReward, {{"rewardCoin", data.rewardCoin}});
    Ui().RefreshLobby();
}

// Counts lobby visits that found a result waiting, and saves the count before asking anything, so
// a question is tied to one count even if the game closes while it is open.
void OutgameController::CheckReviews() {
    PrefsStore& prefs = machine().prefs();
    const int count = prefs.GetInt(kPlayCountKey, 0) + 1;
    prefs.SetInt(kPlayCountKey, count);
    prefs.Save();
    machine().log().Info("OutgameController.Playcount: " + std::to_string(count));
    if (count > 25) return;
    Ref<OutgameController> self(this);
    // Asked at the third play and, unless the player has agreed, again at the seventh and
    // fifteenth. Agreeing writes the key, which ends the question; declining writes nothing.
    if ((count == 3 || count == 7 || count == 15) && !prefs.Has(kReviewedMarketKey)) {
        Ui().ShowAlertLocalized(
            "UI.Message.review_market",
            [self] {
                if (!self) return;
                Machine& m = self->machine();
                if (m.device().platform == Platform::Android)
                    PageOpen::OpenAndroid(m);
                else if (m.device().platform == Platform::IOS)
                    PageOpen::OpeniOSReview(m);
                m.prefs().SetInt(kReviewedMarketKey, 1);
                m.prefs().Save();
            },
            [] {});
    }
    // These counts differ from the market question's, so one visit asks at most one of the two.
    if ((count == 5 || count == 25) && !prefs.Has(kReviewedYoutubeKey)) {
        Ui().ShowAlertLocalized(
            "UI.Message.review_youtube",
            [self] {
                if (!self) return;
                PageOpen::OpenYoutube(self->machine());
                self->machine().prefs().SetInt(kReviewedYoutubeKey, 1);
                self->machine().prefs().Save();
            },
            [] {});
    }
}

// ---- Match start ---------------------------------------------------------------------------

void OutgameController::StartIngame(std::optional<std::string> roomName, bool isJoinMode,
                                    GameplayModeType gameplayMode) {
    // Set at once, before the report or the fade, so starting() is already true while those are
    // still running.
    starting_ = true;
    Ref<OutgameController> self(this);
    // Runs either directly or after the report. The room settings are written to the network
    // manager before the fade, so they are in place when the match scene loads. roomName is
    // captured by value because the report may outlast this call.
    auto go = [self, roomName, isJoinMode, gameplayMode] {
        if (!self) return;
        if (auto* net = RealtimeNetworkManager::Instance(self->machine())) {
            net->currentRoomName = roomName;
            net->joinMode = isJoinMode;
            net->gameplayMode = gameplayMode;
        }
        self->Ui().FadeOut();
        self->StartRoutine(self->StartIngameAfter());
    };
    // A result still waiting gets one more try first; the match starts either way.
    if (WaitingGameResult::Waiting(machine().prefs()) && !reporting_)
        ReportGameResult([self, go] {
            // A successful report has already opened its popups; the loading canvas must be down
            // before the fade begins.
            if (self) self->HideLoading();
            go();
        });
    else
        go();
}

// Starts public matchmaking: there is no room name, and join mode is set.
void OutgameController::StartIngameIO() {
    StartIngame(std::nullopt, true, GameplayModeType::F4A_IO);
}

// Waits for the fade's full length, so that the scene changes behind a covered screen.
Routine OutgameController::StartIngameAfter() {
    co_await Wait(OutgameUi::kFadeSeconds);
    if (auto* scenes = SceneChangeManager::Instance(machine())) scenes->LoadInGame();
}

// ---- Screen, keys and the application's life ------------------------------------------------

void OutgameController::OpenNickNamePopup() {
    Ui().OpenPopup(LobbyPopup::NickName, nullptr);
}

void OutgameController::OnQuit() {
    machine().log().Info("Quillet.io: Goodbye!");
    if (auto* quit = machine().services().Get<QuitRequest>()) quit->requested = true;
}

// Ignores the back key while the loading or fade canvas or a popup is up, so the quit question
// does not interrupt a request or stack on another question.
void OutgameController::Update() {
    if (!machine().input().backPressed()) return;
    OutgameUi& ui = Ui();
    if (ui.IsCanvasShowing(OutgameUi::kLoadingCanvas) ||
        ui.IsCanvasShowing(OutgameUi::kFadeCanvas) || ui.IsAnyPopupActive())
        return;
    Ref<OutgameController> self(this);
    ui.ShowAlertLocalized(
        "UI.Message.quit_check",
        [self] {
            if (self) self->OnQuit();
        },
        [] {});
}

// Acts on the return from the background, and only for a logged-in player with an idle screen. The
// manager is looked up directly rather than through Account(), so its absence here is not logged
// as an error.
void OutgameController::OnApplicationPause(bool paused) {
    if (paused) return;
    auto* account = ServerNetworkManager::Instance(machine());
    OutgameUi& ui = Ui();
    if (!account || !account->IsLoggedIn() || ui.IsCanvasShowing(OutgameUi::kLoadingCanvas) ||
        ui.IsCanvasShowing(OutgameUi::kFadeCanvas) || ui.IsAnyPopupActive())
        return;
    RefreshForApplicationRefocused();
}

// Fetches title data, then the inventory, then the leaderboard, each request starting from the
// success of the one before. The lobby is redrawn once, after the third, so it does not show a
// half-refreshed account.
void OutgameController::RefreshForApplicationRefocused() {
    auto* account = Account();
    if (!account) return;
    ShowLoading();
    Ref<OutgameController> self(this);
    // The inventory and leaderboard requests report failure without a reason, so both are treated
    // as a network failure, which offers the retry.
    auto networkFailure = [self] {
        if (self) self->OnLogInFailure(AccountFailure::Network);
    };
    account->GetTitleData(
        [self, networkFailure] {
            if (!self) return;
            auto* account = self->Account();
            if (!account) return;
            account->GetInventory(
                [self, networkFailure] {
                    if (!self) return;
                    auto* account = self->Account();
                    if (!account) return;
                    account->GetLeaderboardElo(
                        [self] {
                            if (!self) return;
                            self->HideLoading();
                            self->Ui().RefreshLobby();
                        },
                        networkFailure);
                },
                networkFailure);
        },
        [self](AccountFailure failure) {
            if (self) self->OnLogInFailure(failure);
        });
}

// ---- Binding a guest account ---------------------------------------------------------------

void OutgameController::BindAuthToExistingGuestAccount() {
    // Signs in to the games service first, then links its user id to the account now logged in.
    // The account keeps its guest key until the link succeeds, so a failure at either step leaves
    // the player where they were.
    ShowLoading();
    Ref<OutgameController> self(this);
    // Shared by a missing manager, a refused sign-in and a sign-in that yields no user. A failed
    // link has its own handler and its own text.
    auto failed = [self] {
        if (!self) return;
        self->machine().log().Info("OutgameController.OnFailedBindAuthToExistingGuestAccount");
        self->HideLoading();
        self->Ui().ShowAlert(kBindingFailed, {}, nullptr, false);
    };
    auto* social = SocialPlatformManager::Instance(machine());
    if (!social) return failed();
    social->LoginSocialService(
        [self, failed] {
            if (!self) return;
            auto* social = SocialPlatformManager::Instance(self->machine());
            auto* account = self->Account();
            // A sign-in that leaves the player unknown has nothing to bind to.
            if (!social || !social->IsAuthenticated() || !account) return failed();
            account->LinkAccountWithCustomAuthkey(
                social->UserId(),
                [self] {
                    if (!self) return;
                    self->HideLoading();
                    // The mode is saved before the reload, so the next controller signs in through
                    // the service instead of with the device id.
                    if (auto* options = OptionManager::Instance(self->machine()))
                        options->SaveLoginMode(LoginMode::PLATFORM_DEFAULT);
                    if (auto* scenes = SceneChangeManager::Instance(self->machine()))
                        scenes->LoadOutGame(true);
                },
                [self] {
                    if (!self) return;
                    self->HideLoading();
                    self->machine().log().Info(
                        "OutgameController.OnLinkAccountWithCurrentAuthKeyFailed");
                    self->Ui().ShowAlertLocalized("UI.Message.binding_failure");
                });
        },
        failed);
}

}  // namespace quillet
