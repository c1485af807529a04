/*
 * Takes a client from the lobby into a room and back. StartRealtimeNetwork picks a server door and
 * connects; OnConnected then joins or creates a room, with OnJoinRandomFailed widening the search
 * before it falls back to creating one. OnJoinedRoom loads the map, and message dispatch stays
 * paused until the new scene is ready. Whatever ends the connection arrives in OnDisconnected,
 * which gives up a refusing door and leads back to the lobby scene. RecentDisconnectReason is
 * filled before the disconnects requested here.
 */
#include "game/flow/RealtimeNetworkManager.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/Machine.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/flow/OptionManager.h"
#include "game/flow/RegionDoors.h"
#include "game/flow/SceneChangeManager.h"
#include "game/hud/ScreenFade.h"
#include "game/hud/UIViewScoreList.h"
#include "game/match/HPExtensions.h"
#include "game/match/InventoryExtensions.h"
#include "game/match/PlayerPropertyKeys.h"
#include "game/match/ScoreExtensions.h"
#include "game/match/SpawnController.h"
#include "game/match/StateExtensions.h"
#include "game/match/TeamExtension.h"
#include "game/match/TimeController.h"

namespace quillet {

RealtimeNetworkManager* RealtimeNetworkManager::Instance(Machine& machine) {
    return machine.Instance<RealtimeNetworkManager>();
}

// Lower bounds are inclusive: with tier2Level 10 and tier3Level 20, levels 9, 10 and 20 give tiers
// 1, 2 and 3.
int RealtimeNetworkManager::LevelToTier(int level) const {
    if (level < tier2Level) return 1;
    if (level >= tier3Level) return 3;
    return 2;
}

// Only the master client of a public room closes it; a private room stays open to its friends.
void RealtimeNetworkManager::CloseRoom() {
    RoomService* r = room();
    if (!r || !r->inRoom() || !r->isMasterClient() || isPrivateRoom()) return;
    machine().log().Info("RealtimeNetworkManager.CloseRoom");
    r->setRoomOpen(false);
}

void RealtimeNetworkManager::LooseRoomFilter() {
    RoomService* r = room();
    if (!r || !r->inRoom() || !r->isMasterClient() || isPrivateRoom()) return;
    // A room without a tier is left alone. Otherwise its tier becomes 2, the middle value of
    // LevelToTier, whatever it was before.
    if (!r->roomProperties().Contains(RoomPropertyKeys::tier)) return;
    machine().log().Info("RealtimeNetworkManager.LooseRoomFilter");
    room::PropertyTable update;
    update.Set(RoomPropertyKeys::tier, room::Value(int32_t{2}));
    r->SetRoomProperties(update);
}

}  // namespace quillet

namespace quillet {

namespace {
constexpr const char* kMainLobby = "mainLobby";
constexpr const char* kTempObjects = "Temp Objects";
}  // namespace

std::string RealtimeNetworkManager::NickName() const {
    RoomService* r = room();
    return r ? r->nickname() : std::string();
}

void RealtimeNetworkManager::SetNickName(const std::string& name) {
    if (RoomService* r = room()) r->setNickname(name);
}

// Without an account the level counts as 0.
int RealtimeNetworkManager::Tier() const {
    auto* account = ServerNetworkManager::Instance(machine());
    return LevelToTier(account ? account->Account().level : 0);
}

std::string RealtimeNetworkManager::Reason(const std::string& key, const std::string& arg) {
    if (arg.empty()) return machine().localisation().Get(key);
    return machine().localisation().Format(key, {arg});
}

void RealtimeNetworkManager::Start() {
    // Notifications go to NetworkBehaviour components only; the managers object is one of them.
    if (RoomService* r = room()) r->RefreshTargets();
}

std::string RealtimeNetworkManager::RegionAddress() {
    std::vector<std::string> doors = RegionDoorOrder();
    return doors.empty() ? std::string() : doors.front();
}

// Lists the doors to try, the preferred one first. It also copies version and appId from the
// settings before it looks at the regions, so these are updated even when the result is empty.
std::vector<std::string> RealtimeNetworkManager::RegionDoorOrder() {
    std::string error;
    auto settings = machine().content().ReadJson("client/settings.json", error);
    if (!settings || !settings->is_object()) {
        machine().log().Warning("RealtimeNetworkManager.RegionAddress: " + error);
        return {};
    }
    if (auto v = settings->find("version"); v != settings->end() && v->is_number_integer())
        version = v->get<int>();
    if (auto a = settings->find("appId"); a != settings->end() && a->is_string())
        appId = a->get<std::string>();
    auto regions = settings->find("regions");
    if (regions == settings->end() || !regions->is_object()) return {};
    // Indexed by ServerModeType, so the order must match the enum: ASIA is 3 in both.
    static const char* kNames[] = {"AUTO", "EU", "AMERICA", "ASIA", "KOREA"};
    auto* options = OptionManager::Instance(machine());
    int chosen = options ? static_cast<int>(options->Server()) : 0;
    const char* name = chosen >= 0 && chosen < 5 ? kNames[chosen] : "AUTO";
    // The chosen region comes first, then AUTO. A region that is missing, or whose doors have all
    // failed, therefore falls through to the default entry.
    for (const char* key : {name, "AUTO"}) {
        auto r = regions->find(key);
        if (r == regions->end()) continue;
        // A region a fleet serves lists several doors: each client takes one of them, so the
        // fleet's servers share the new connections. One door costs no draw.
        const std::vector<std::string> doors =
            RegionDoors::Without(RegionDoors::Of(*r), failedDoors_);
        if (doors.size() == 1) return doors;
        if (!doors.empty()) return RegionDoors::Order(doors, machine().random().Next());
    }
    return {};
}

int RealtimeNetworkManager::RejoinSeconds() {
    std::string error;
    auto settings = machine().content().ReadJson("client/settings.json", error);
    if (!settings || !settings->is_object()) return 0;
    auto v = settings->find("rejoinSeconds");
    if (v == settings->end() || !v->is_number_integer()) return 0;
    // Limits the setting to 0 to 600: 900 becomes 600 and -5 becomes 0. A missing or non-integer
    // setting also gives 0.
    return std::clamp(v->get<int>(), 0, 600);
}

void RealtimeNetworkManager::StartRealtimeNetwork() {
    if (applicationQuitting) return;
    // Without an address given by the executable, the stored server option picks one from the
    // client's region table (AUTO: the table's default entry).
    if (serverAddress.empty()) {
        otherDoors_ = RegionDoorOrder();
        serverAddress = regionDoor_ = otherDoors_.empty() ? std::string() : otherDoors_.front();
        if (!otherDoors_.empty()) otherDoors_.erase(otherDoors_.begin());
    }
    RoomService* r = room();
    if (!r) {
        machine().log().Error("RealtimeNetworkManager.StartRealtimeNetwork: no room service");
        return;
    }
    machine().log().Info("RealtimeNetworkManager.StartRealtimeNetwork: connecting to " +
                         serverAddress);
    auto* account = ServerNetworkManager::Instance(machine());
    // The nickname is set on the service before connecting; without an account it is empty.
    r->setNickname(account ? account->Account().NickNameWithoutTail() : std::string());
    RoomConnectSettings settings;
    settings.address = serverAddress;
    settings.appId = appId;
    settings.gameVersion = std::to_string(version);
    // The region's other doors stand in, within this attempt, for one that does not let the
    // client in; an address given by the executable has none.
    if (!regionDoor_.empty() && serverAddress == regionDoor_) settings.otherDoors = otherDoors_;
    // Cleared for each attempt and set in OnConnected, so OnDisconnected can tell a connection
    // that never got in from one that ended later.
    connectedToDoor_ = false;
    r->Connect(settings);
}

// Decides the next step once a server accepts the client: leave if the ping is too high, create a
// room if not joining, look for a friend room by name, or search the public rooms by tier and
// mode.
void RealtimeNetworkManager::OnConnected() {
    RoomService* r = room();
    if (!r) return;
    connectedToDoor_ = true;
    machine().log().Infof("RealtimeNetworkManager.OnConnectedToMaster: ping {} ms", r->ping());
    machine().log().Info(std::string(Log::kDetail) +
                         "# of Players in current server: " + std::to_string(r->playersOnline()));
    // The limit itself is already too high. The reason is stored before Disconnect, so it is in
    // place when the disconnect is handled.
    if (r->ping() >= kPingLimitMs) {
        RecentDisconnectReason = Reason("UI.Message.disconnect_ping", std::to_string(r->ping()));
        r->Disconnect();
        return;
    }
    if (!joinMode) {
        CreateRoom();
        return;
    }
    joinRoomAttemptCount = 1;
    if (currentRoomName) {
        machine().log().Info("RealtimeNetworkManager.JoinRoomWithName: " + *currentRoomName);
        JoinRandomRoomOptions o;
        // A friend room's name serves as its lobby name, just as CreateRoom sets it. A random join
        // inside that lobby thus finds rooms made under this name.
        o.lobbyName = *currentRoomName;
        o.lobbyKind = room::LobbyKind::Default;
        r->JoinRandomRoom(o);
        return;
    }
    // The first search wants both the player's tier and the mode; the second, in
    // OnJoinRandomFailed, drops the tier.
    std::string filter = fmt::format("C0 = {} AND C1 = {}", Tier(), static_cast<int>(gameplayMode));
    machine().log().Info("RealtimeNetworkManager.JoinRoomWithQuery: " + filter);
    JoinPublic(filter);
}

void RealtimeNetworkManager::JoinPublic(const std::string& filter) {
    JoinRandomRoomOptions o;
    o.lobbyName = kMainLobby;
    o.lobbyKind = room::LobbyKind::Filterable;
    o.filter = filter;
    // Uses room() unchecked, so callers must have made sure the service exists, as both do.
    room()->JoinRandomRoom(o);
}

// A failed friend join ends the connection with a message, since creating a room instead would
// leave the player waiting alone. A public search goes on: the first failure retries by mode
// alone, the second creates a room.
void RealtimeNetworkManager::OnJoinRandomFailed(int code, const std::string& message) {
    RoomService* r = room();
    if (!r) return;
    machine().log().Infof("RealtimeNetworkManager.OnJoinRandomFailed: {} {}", code, message);
    if (currentRoomName) {
        RecentDisconnectReason = Reason("UI.Message.no_room", *currentRoomName);
        r->Disconnect();
        return;
    }
    // The count is 1 after the tier search and 2 after the mode-only one, so at most two searches
    // run before a room is made.
    if (joinRoomAttemptCount != 1) {
        CreateRoom();
        return;
    }
    joinRoomAttemptCount = 2;
    std::string filter = fmt::format("C1 = {}", static_cast<int>(gameplayMode));
    machine().log().Info("RealtimeNetworkManager.JoinRoomWithQuety: " + filter);
    JoinPublic(filter);
}

void RealtimeNetworkManager::CreateRoom() {
    RoomService* r = room();
    if (!r) return;
    // A fight of length 0 would end at once; a room made without a mode plays free-for-all.
    GameplayModeType mode =
        gameplayMode == GameplayModeType::UNSET ? GameplayModeType::F4A_DEATHMATCH : gameplayMode;
    int tier = Tier();
    machine().log().Infof("RealtimeNetworkManager.CreateRoomWithHash: C0 = {}, C1 = {}", tier,
                          static_cast<int>(mode));
    CreateRoomOptions o;
    o.maxPlayers = NumberOfPlayers;
    o.initialProperties.Set(RoomPropertyKeys::map, room::Value(int32_t{1}));
    o.initialProperties.Set(RoomPropertyKeys::tier, room::Value(static_cast<int32_t>(tier)));
    o.initialProperties.Set(RoomPropertyKeys::mode, room::Value(static_cast<int32_t>(mode)));
    // Lists the properties offered to the lobby; the public search filters on tier and mode.
    o.lobbyKeys = {RoomPropertyKeys::tier, RoomPropertyKeys::mode};
    o.rejoinSeconds = RejoinSeconds();
    // Name and kind of the lobby must match those used for joining in OnConnected and JoinPublic,
    // or clients would search a different lobby from the one holding the room.
    if (currentRoomName) {
        o.lobbyName = *currentRoomName;
        o.lobbyKind = room::LobbyKind::Default;
    } else {
        o.lobbyName = kMainLobby;
        o.lobbyKind = room::LobbyKind::Filterable;
    }
    r->CreateRoom(o);
}

void RealtimeNetworkManager::OnCreateRoomFailed(int code, const std::string& message) {
    machine().log().Infof("RealtimeNetworkManager.OnCreateRoomFailed: {} {}", code, message);
    // A public room has no name, so the message is then looked up without an argument.
    RecentDisconnectReason = Reason("UI.Message.network", currentRoomName.value_or(""));
    if (RoomService* r = room()) r->Disconnect();
}

void RealtimeNetworkManager::OnJoinedRoom() {
    RoomService* r = room();
    if (!r) return;
    machine().log().Info("RealtimeNetworkManager.OnJoinedRoom: " + r->roomName());
    joinRoomAttemptCount = 0;
    const room::PropertyTable& props = r->roomProperties();
    // The room's own mode replaces the requested one, because a friend room may play something
    // else. A missing value, a wrong type or a number outside 0 to 3 keeps the current mode.
    if (const room::Value* m = props.Find(RoomPropertyKeys::mode))
        if (const int32_t* mode = m->get<int32_t>(); mode && *mode >= 0 && *mode <= 3)
            gameplayMode = static_cast<GameplayModeType>(*mode);
    // Map 1 stands unless the room names an id from 1 to 99.
    int map = 1;
    if (const room::Value* v = props.Find(RoomPropertyKeys::map))
        if (const int32_t* id = v->get<int32_t>(); id && *id > 0 && *id < 100) map = *id;
    LoadMapForThisRoom(map);
}

void RealtimeNetworkManager::LoadMapForThisRoom(int mapId) {
    if (applicationQuitting) return;
    if (auto* scenes = SceneChangeManager::Instance(machine())) scenes->LoadMapForQuillet(mapId);
    // Holds back room messages while scenes change, so they do not reach components of the old
    // scene; AfterMapLoaded lets them through again.
    if (RoomService* r = room()) r->setDispatchPaused(true);
    StartRoutine(AfterMapLoaded());
}

// Waits a frame after the load request, then wires up the new scene: message targets first, then
// spawner, score lists and timer, and the fade-in last.
Routine RealtimeNetworkManager::AfterMapLoaded() {
    co_await NextFrame();
    RoomService* r = room();
    if (r) {
        // Targets are refreshed before dispatch resumes; the other way round, held messages could
        // miss the new scene's components.
        r->RefreshTargets();
        r->setDispatchPaused(false);
    }
    if (GameObject* temp = machine().scenes().Find(kTempObjects)) machine().Destroy(*temp);
    if (auto* spawner = SpawnController::Instance(machine())) spawner->InitializeAfterMapLoad();
    for (auto* list : machine().scenes().FindObjectsOfType<UIViewScoreList>())
        list->InitializeAfterMapLoad();
    if (auto* timer = TimeController::Instance(machine())) timer->InitializeAfterMapLoad();
    if (auto* fade = machine().Instance<ScreenFade>()) fade->FadeIn();
}

void RealtimeNetworkManager::OnLeftRoom() {
    machine().log().Info("RealtimeNetworkManager.OnLeftRoom");
}

// Handles the end of a connection, whatever the cause: logs it, gives up region doors that refused
// the client and starts the return to the lobby.
void RealtimeNetworkManager::OnDisconnected(room::DisconnectCause cause) {
    machine().log().Infof("RealtimeNetworkManager.OnDisconnected: {}",
                          room::DisconnectCauseName(cause));
    if (cause == room::DisconnectCause::ConnectFailed ||
        cause == room::DisconnectCause::ConnectionLost)
        machine().log().Warningf("RealtimeNetworkManager.OnDisconnected: cause {}",
                                 static_cast<int>(cause));
    // A door of the region that could not be reached, was stopping or was full: the next
    // connection draws another of the region's doors. Before getting in, the connection has
    // tried every door it was given.
    const bool doorRefused = cause == room::DisconnectCause::ConnectFailed ||
                             cause == room::DisconnectCause::ServerShutdown ||
                             cause == room::DisconnectCause::MaxCcuReached;
    if (doorRefused && !regionDoor_.empty() && serverAddress == regionDoor_) {
        failedDoors_.insert(regionDoor_);
        // If the client never got in, all doors of the attempt have failed: with A, B and C, all
        // three are marked. After getting in, only regionDoor_ is.
        if (!connectedToDoor_) failedDoors_.insert(otherDoors_.begin(), otherDoors_.end());
        // An empty address makes the next StartRealtimeNetwork look up doors again, now without
        // the failed ones.
        serverAddress.clear();
        regionDoor_.clear();
        otherDoors_.clear();
    }
    BackToOutgame();
}

// Only records the message and logs; the way back to the lobby runs through OnDisconnected.
void RealtimeNetworkManager::OnConcurrentUserLimit() {
    RecentDisconnectReason = Reason("UI.Message.disconnect_ccu");
    machine().log().Warning("RealtimeNetworkManager.OnConcurrentUserLimit");
}

void RealtimeNetworkManager::BackToOutgame() {
    // The flag keeps a second call during the return from starting another fade and scene load;
    // ReturnToOutgame clears it.
    if (applicationQuitting || isReturningToOutgame) return;
    isReturningToOutgame = true;
    // AfterMapLoaded destroys this object, so finding it means the map was not set up yet and
    // there is no match view to fade out.
    if (!machine().scenes().Find(kTempObjects))
        if (auto* fade = machine().Instance<ScreenFade>()) fade->FadeOut();
    ResetPlayerRoomData();
    StartRoutine(ReturnToOutgame());
}

Routine RealtimeNetworkManager::ReturnToOutgame() {
    // Leaves one second between the fade request and the scene change.
    co_await Wait(1.0);
    if (auto* scenes = SceneChangeManager::Instance(machine())) scenes->LoadOutGame(false);
    co_await NextFrame();
    isReturningToOutgame = false;
}

// Clears the match values of each character id on the local member: with NumberOfPlayers 6, ids 0
// to 5. Otherwise scores, weapons and teams could carry over into a later room.
void RealtimeNetworkManager::ResetPlayerRoomData() {
    if (applicationQuitting) return;
    RoomService* r = room();
    if (!r) return;
    RoomMember me = r->localMember();
    if (!me) return;
    for (int id = 0; id < NumberOfPlayers; ++id) {
        HPExtensions::SetHP(me, id, 0);
        HPExtensions::SetAdditionalHP(me, id, 0);
        InventoryExtensions::SetCurrentWeapon(me, id, 0);
        ScoreExtensions::SetKillCount(me, id, 0);
        ScoreExtensions::SetDieCount(me, id, 0);
        ScoreExtensions::SetAssistCount(me, id, 0);
        ScoreExtensions::SetBeadCount(me, id, 0);
        ScoreExtensions::SetScore(me, id, 0);
        StateExtensions::SetState(me, id, CharacterStateType::RESPAWNED);
        TeamExtension::SetTeam(me, id, CharacterTeamType::NONE);
    }
    me.setCharacterObject(nullptr);
}

}  // namespace quillet
