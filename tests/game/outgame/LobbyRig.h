#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ScriptedBackend.h"
#include "engine/JsonFilePrefs.h"
#include "engine/Machine.h"
#include "game/flow/OptionManager.h"
#include "game/flow/QuitRequest.h"
#include "game/match/MatchTypes.h"
#include "server/backend/AdminCommands.h"
#include "server/backend/inprocess/InProcessBackend.h"
#include "services/ads/HouseAdvertNetwork.h"
#include "services/social/LocalGamesService.h"

namespace quillet {

class OutgameController;
class ServerNetworkManager;
class UIPopupAlert;
class HeadlessOutgameUi;

namespace test {

/// How one start of the game on a device is set up.
struct DeviceStart {
    /// The login mode stored before the game starts; none keeps what the device stored last.
    std::optional<OptionManager::LoginModeType> loginMode = OptionManager::LoginModeType::GUEST;
    /// Leave the games service out, as `--games-service off` does.
    bool gamesService = true;
    social::SignInOutcome signIn = social::SignInOutcome::Succeed;
    ads::HouseAdvertMode adverts = ads::HouseAdvertMode::Finished;
    Platform platform = Platform::Desktop;
    /// Runs once the machine is built, before the lobby loads.
    std::function<void(class LobbyRig&)> beforeLobby;
};

/// Phones on one in-process backend. A device keeps its data folder (preferences, games service)
/// from one start of the game to the next, as a phone does; each start is a new machine that
/// loads the lobby scene with its controller and its screen.
class LobbyRig {
public:
    LobbyRig();
    ~LobbyRig();

    /// Starts the game on the device (a new process: a new machine on the same folder).
    void Start(const std::string& device, DeviceStart start = {});
    /// Ends the running game, saving its preferences.
    void Stop();

    Machine& m() { return *machine_; }
    OutgameController& lobby();
    ServerNetworkManager& account();
    ScriptedBackend& backend() { return *scripted_; }
    social::LocalGamesService* games() { return games_; }
    ads::HouseAdvertNetwork& adverts() { return *adverts_; }
    QuitRequest& quit() { return *quit_; }
    backendd::AdminCommands& admin() { return *admin_; }
    backendd::InProcessServer& server() { return *server_; }

    void Step(double seconds = 1.0 / 30);
    bool StepUntil(const std::function<bool()>& done, double seconds = 10);
    /// Steps until the sign-in of the current lobby has completed and nothing is outstanding.
    bool SignedIn(double seconds = 10);
    bool Busy();
    bool Faded();
    /// The newest open alert, or null; its text.
    UIPopupAlert* Alert();
    std::string AlertText();
    /// Presses a button of the newest open alert by its name ("OK", "Cancel").
    bool Press(const std::string& button);
    /// The lobby popups opened so far (until the popups exist they are records).
    HeadlessOutgameUi& screen();
    /// Whole-scene loads since the game started.
    int SceneLoads();
    /// Starts a game session on the backend and leaves a result as the match would.
    void PlayMatch(int myPlace, int players, GameplayModeType mode);

private:
    std::filesystem::path folder_;
    std::unique_ptr<backendd::InProcessServer> server_;
    std::unique_ptr<backendd::AdminCommands> admin_;
    backendd::UnixMillis now_;
    Log prefsLog_;
    std::unique_ptr<ScriptedBackend> scripted_;
    std::unique_ptr<Machine> machine_;
    social::LocalGamesService* games_ = nullptr;
    ads::HouseAdvertNetwork* adverts_ = nullptr;
    std::shared_ptr<QuitRequest> quit_;
};

}  // namespace test
}  // namespace quillet
