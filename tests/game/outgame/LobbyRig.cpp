/*
 * Runs the game's lobby for tests, against an in-process server that lives as long as the rig
 * while the machine is rebuilt by each Start. Start opens the device's folder, attaches the
 * machine to the server, puts a scripted backend in front of the bound service, and loads the
 * lobby scene last, once the services it looks up are registered. The accessors find the running
 * machine's objects on every call, so they need a Start first. The stepping helpers drive
 * everything in frames of 1/30 second, and the sign-in, alert and match helpers are built on them.
 */
#include "LobbyRig.h"

#include <unistd.h>

#include <stdexcept>

#include "app/common/BackendChoice.h"
#include "engine/DataPaths.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiSystem.h"
#include "game/GameComponents.h"
#include "game/backend/BackendBinding.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/flow/PlayerInfoManager.h"
#include "game/flow/SceneChangeManager.h"
#include "game/outgame/HeadlessOutgameUi.h"
#include "game/outgame/MatchRequestPlayer.h"
#include "game/outgame/OutgameController.h"
#include "game/outgame/OutgameUi.h"
#include "game/outgame/WaitingGameResult.h"
#include "game/presentation/HouseAdverts.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopupAlert.h"

namespace quillet::test {

namespace fs = std::filesystem;

// The backend's time starts at a fixed moment, so results do not depend on the day the tests run.
LobbyRig::LobbyRig() : now_(backendd::ParseIso8601("2025-01-08T12:00:00Z").value()) {
    std::string pattern = (fs::temp_directory_path() / "quillet-lobby-XXXXXX").string();
    // mkdtemp writes the generated name over the X characters in place, so it needs the string's
    // own writable buffer.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    backendd::InProcessServerConfig config;
    config.randomSeed = 5;
    // The clock captures the rig and reads now_ on each call, so the rig must stay at one address
    // while the server exists.
    config.clock = [this] { return now_; };
    auto created = backendd::InProcessServer::Create(std::move(config));
    if (auto* error = std::get_if<std::string>(&created)) throw std::runtime_error(*error);
    server_ = std::move(std::get<std::unique_ptr<backendd::InProcessServer>>(created));
    // Works on the server's own store, so a title data change made by a test is what the game
    // reads on its next fetch.
    admin_ =
        std::make_unique<backendd::AdminCommands>(server_->core().store(), [this] { return now_; });
    prefsLog_.setSink({});
}

LobbyRig::~LobbyRig() {
    // The machine goes first, because it saves its preferences into the folder that is removed
    // next.
    Stop();
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    fs::remove_all(folder_, ec);
}

void LobbyRig::Stop() {
    // The machine's services hold a plain pointer to the scripted backend, so the machine has to
    // be destroyed before it.
    machine_.reset();
    scripted_.reset();
}

void LobbyRig::Start(const std::string& device, DeviceStart start) {
    // The old machine must have saved prefs.json before the new one opens the same file.
    Stop();
    const fs::path data = folder_ / device;
    fs::create_directories(data);
    MachineConfig config;
    config.device.uniqueId = device;
    config.device.platform = start.platform;
    config.prefs = std::make_unique<JsonFilePrefs>(data / "prefs.json", prefsLog_);
    machine_ = std::make_unique<Machine>(std::move(config));
    Machine& m = *machine_;
    m.log().setCapture(true);
    m.log().setSink({});
    RegisterGameComponents(m.content().registry());
    auto bound = BackendChoice::AttachShared(m, *server_, DataPaths(data));
    if (!bound.ok()) throw std::runtime_error(bound.message);
    // The wrapper forwards to the bound service and lets tests fail or count calls by name. It is
    // new on each start, so planned failures and counts do not carry over.
    scripted_ = std::make_unique<ScriptedBackend>(bound.binding->service(), bound.binding->queue());
    m.services().Set<backend::BackendService>(scripted_.get());
    // Cleared so that a start without the games service does not keep the previous machine's
    // pointer.
    games_ = nullptr;
    if (start.gamesService) {
        auto games = std::make_shared<social::LocalGamesService>(DataPaths(data), start.signIn);
        games_ = games.get();
        m.services().Own<social::GamesService>(games);
    }
    adverts_ = &HouseAdverts::Install(m, start.adverts);
    quit_ = std::make_shared<QuitRequest>();
    m.services().Own<QuitRequest>(quit_);
    if (start.loginMode)
        m.prefs().SetInt(OptionManager::kLoginModeKey, static_cast<int>(*start.loginMode));
    // Services and preferences are ready here, but the lobby's controller and screen do not exist
    // yet.
    if (start.beforeLobby) start.beforeLobby(*this);
    m.scenes().LoadScene("Outgame");
    Step();
}

OutgameController& LobbyRig::lobby() {
    return *OutgameController::Instance(m());
}
ServerNetworkManager& LobbyRig::account() {
    return *ServerNetworkManager::Instance(m());
}
HeadlessOutgameUi& LobbyRig::screen() {
    return *m().scenes().FindObjectOfType<HeadlessOutgameUi>();
}

int LobbyRig::SceneLoads() {
    auto* scenes = SceneChangeManager::Instance(m());
    return scenes ? scenes->NumberOfSceneChanges() : 0;
}

void LobbyRig::Step(double seconds) {
    // The small margin keeps rounding in the summed time from adding a frame: 0.2 seconds gives 6
    // steps, and the default 1/30 gives one.
    for (double t = 0; t < seconds - 1e-9; t += 1.0 / 30) m().Step(1.0 / 30);
}

bool LobbyRig::StepUntil(const std::function<bool()>& done, double seconds) {
    // The condition is tested before each step, so one that already holds costs no frame. The
    // check after the loop counts a success in the last frame.
    for (double t = 0; t < seconds && !done(); t += 1.0 / 30) m().Step(1.0 / 30);
    return done();
}

bool LobbyRig::Busy() {
    return UIManager::CanvasShowing(m(), OutgameUi::kLoadingCanvas);
}
bool LobbyRig::Faded() {
    return UIManager::CanvasShowing(m(), OutgameUi::kFadeCanvas);
}

bool LobbyRig::SignedIn(double seconds) {
    return StepUntil(
        [&] {
            // Looked up again in each frame, because a reload of the lobby replaces these objects
            // and they can be missing meanwhile.
            auto* lobby = OutgameController::Instance(m());
            auto* standIn = m().scenes().FindObjectOfType<MatchRequestPlayer>();
            return lobby && lobby->signedIn() && standIn && standIn->lobbyReady && !Busy() &&
                   !Faded();
        },
        seconds);
}

UIPopupAlert* LobbyRig::Alert() {
    auto* manager = UIManager::Instance(m());
    if (!manager) return nullptr;
    auto open = manager->OpenAlerts();
    return open.empty() ? nullptr : open.back();
}

std::string LobbyRig::AlertText() {
    UIPopupAlert* alert = Alert();
    return alert ? alert->text() : std::string();
}

bool LobbyRig::Press(const std::string& button) {
    UIPopupAlert* alert = Alert();
    if (!alert) return false;
    // Let it finish opening, as a player's finger would.
    StepUntil([&] { return alert->isSettled(); }, 2);
    GameObject* o = ui::UiSystem::FindObject(alert->gameObject(), "Panel/" + button);
    auto* b = o ? o->GetComponent<ui::Button>() : nullptr;
    if (!b || !ui::UiSystem::Shown(*b)) return false;
    // The result is kept before the extra frame, which lets the effects of the press run before
    // the caller looks.
    const bool pressed = b->Press();
    Step();
    return pressed;
}

void LobbyRig::PlayMatch(int myPlace, int players, GameplayModeType mode) {
    bool started = false;
    account().GameStart([&] { started = true; });
    if (!StepUntil([&] { return started; }, 5)) throw std::runtime_error("no game session");
    std::vector<BattleResult> rows;
    for (int i = 1; i <= players; ++i) {
        BattleResult row;
        row.playerName = i == myPlace ? "me" : "bot" + std::to_string(i);
        row.isMine = i == myPlace;
        // Scores fall with the place: four players get 40, 30, 20 and 10, so the rows are already
        // in order.
        row.score = (players - i + 1) * 10;
        row.elo = 1400 + 10 * i;
        rows.push_back(row);
    }
    auto* info = PlayerInfoManager::Instance(m());
    info->lastBattleResult = rows;
    info->lastBattleGameplayMode = mode;
    // The rows above live in this machine's memory. This copy is in the preferences and outlasts a
    // restart, which is how the next Start finds it.
    WaitingGameResult::Keep(m().prefs(), rows, mode, false, m().log());
}

}  // namespace quillet::test
