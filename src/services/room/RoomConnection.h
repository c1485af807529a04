#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/room/ClockSync.h"
#include "services/room/RoomEvents.h"
#include "services/room/wire/ClientTransport.h"
#include "services/room/wire/MessageCodec.h"

namespace quillet::room {

struct ConnectSettings {
    std::string serverAddress;  // "host:port"; the loopback network ignores it
    std::string appId = "quillet";
    std::string gameVersion;  // only equal versions meet
    std::string nickname;
    double pingInterval = 1.0;     // seconds between pings (ping and shared clock)
    double connectTimeout = 10.0;  // seconds from Connect() to the server's welcome
    /// Taking a place back after the link dropped: the first retry waits this long, each
    /// further one twice as long up to the maximum, all within the room's rejoin time.
    double rejoinRetryDelay = 0.5;
    double rejoinRetryMaxDelay = 4.0;
    /// Seconds one reconnect attempt has to reach the server before the next one.
    double rejoinAttemptTimeout = 5.0;
    /// Other doors of the same fleet, tried in this order when the server cannot be reached in
    /// `connectTimeout`, is stopping or is full; each gets its own `connectTimeout`. Only once
    /// every one has failed does the connection report it.
    std::vector<std::string> otherDoors;
};

/// Connection states; ClientStateName gives the names status lines show.
enum class ClientState {
    Disconnected,
    Connecting,         // the transport is connecting
    Authenticating,     // connected, waiting for the server's welcome and the first pings
    ConnectedToMaster,  // connected, in no room
    Joining,            // a join or create is under way
    Joined,             // in a room
};
std::string_view ClientStateName(ClientState state);

struct JoinRandomOptions {
    std::string lobby = "mainLobby";
    LobbyKind lobbyKind = LobbyKind::Filterable;
    int32_t expectedMaxPlayers = 0;  // 0: rooms of any size
    MatchmakingMode mode = MatchmakingMode::FillRoom;
    std::string filter;         // e.g. "C0 = 1 AND C1 = 3"; empty: any room
    PropertyTable playerProps;  // the joiner's initial player properties
};

struct CreateRoomOptions {
    std::string name;  // empty: the server names the room
    std::string lobby = "mainLobby";
    LobbyKind lobbyKind = LobbyKind::Filterable;
    int32_t maxPlayers = 0;  // 0: the server's cap
    bool open = true;
    /// False: join-random never picks the room; it is joined by name only.
    bool visible = true;
    PropertyTable roomProps;
    std::vector<std::string> lobbyKeys;  // room properties the lobby filter sees
    PropertyTable playerProps;
    /// How long a member whose connection drops keeps its place; 0: it leaves at once.
    int32_t rejoinSeconds = 0;
};

struct RoomState {
    std::string name;
    int32_t maxPlayers = 0;
    bool open = true;
    std::vector<std::string> lobbyKeys;
    PropertyTable props;
    int32_t master = 0;
    bool visible = true;
};

struct MemberState {
    int32_t id = 0;
    std::string nickname;
    PropertyTable props;
    bool active = true;  // false while its connection is down and its place kept
};

struct InstantiateResult {
    ErrorCode code = ErrorCode::Ok;
    int32_t viewId = 0;
};

struct CallResult {
    ErrorCode code = ErrorCode::Ok;
    bool runLocally = false;  // the caller runs the call itself, now
};

/// The client side of the room protocol over a ClientTransport, without the engine: connection,
/// matchmaking, local copies of the room and member tables, networked objects, remote calls,
/// transform updates, the shared clock and the master client.
///
/// Incoming messages are applied one at a time as PollEvent() takes them, so the local copies
/// never run ahead of the events. While dispatch is paused nothing is applied and nothing is
/// lost. The local member's own operations change the local copies at once and produce no
/// events (the caller notifies its own components inside the call).
class RoomConnection {
public:
    explicit RoomConnection(std::unique_ptr<ClientTransport> transport, WireLimits limits = {});

    // --- connection -----------------------------------------------------------------------
    /// Starts connecting; `now` is the caller's clock in seconds (the same clock as Service).
    ErrorCode Connect(const ConnectSettings& settings, double now);
    /// Disconnects at once, leaving the room first (a deliberate exit keeps no place); a
    /// DisconnectedEvent (ClientDisconnect) follows.
    void Disconnect();
    /// Pumps the transport: reads what arrived, pings, times out a connect. Call once per frame.
    void Service(double now);

    ClientState state() const { return state_; }
    std::string_view stateName() const { return ClientStateName(state_); }
    bool connected() const { return state_ >= ClientState::ConnectedToMaster; }
    /// In a room: joined, or cut off and taking the place back (rejoining()).
    bool inRoom() const { return state_ == ClientState::Joined || rejoining_; }
    /// The link dropped while in a room that keeps places: reconnecting and rejoining, the room
    /// held as last known. Writes, objects, calls and transforms are refused meanwhile (nothing
    /// is queued for later); state() tells how far the reconnect is.
    bool rejoining() const { return rejoining_; }
    /// Reconnect attempts since the link dropped (the current one included).
    int32_t rejoinAttempts() const { return rejoinAttempts_; }
    /// The round trip in whole milliseconds: the median of the last few pings, each timed when
    /// its answer arrived; 0 before the first. The connected event comes only after
    /// kConnectRoundTrips of them, so the first reading is a measured one.
    int32_t pingMs() const;
    static constexpr size_t kConnectRoundTrips = 5;
    int32_t playersOnline() const { return playersOnline_; }
    const std::string& regionCode() const { return region_; }
    const ConnectSettings& settings() const { return settings_; }
    /// The server this connection is on: the door it was given, or the server of the fleet a
    /// join was sent on to (where the room lives, and where a rejoin goes).
    const std::string& hostAddress() const { return hostAddress_; }
    /// The shared clock: the server's time in seconds at the last Service(), 0 until synced.
    double serverTime() const { return clock_.ServerTime(lastNow_); }
    double ServerTimeAt(double now) const { return clock_.ServerTime(now); }
    bool clockSynced() const { return clock_.synced(); }

    // --- events ---------------------------------------------------------------------------
    /// The next event, or none (nothing more, or dispatch paused).
    std::optional<RoomEvent> PollEvent();
    void SetDispatchPaused(bool paused) { paused_ = paused; }
    bool dispatchPaused() const { return paused_; }

    // --- matchmaking ----------------------------------------------------------------------
    ErrorCode JoinRandom(const JoinRandomOptions& options);
    ErrorCode CreateRoom(const CreateRoomOptions& options);
    ErrorCode JoinRoom(std::string_view name, const PropertyTable& playerProps = {});
    /// Leaves at once; a LeftRoomEvent follows.
    ErrorCode LeaveRoom();

    // --- the room -------------------------------------------------------------------------
    const RoomState* room() const { return inRoom() ? &room_ : nullptr; }
    int32_t localMemberId() const { return inRoom() ? localMember_ : 0; }
    bool isMaster() const { return linked() && room_.master == localMember_; }
    int32_t masterId() const { return inRoom() ? room_.master : 0; }
    /// Members by id (the local member included).
    const std::map<int32_t, MemberState>& members() const { return members_; }
    const MemberState* FindMember(int32_t id) const;
    /// How long the room keeps the place of a member whose connection drops; 0: none.
    int32_t rejoinSeconds() const { return inRoom() ? rejoinSeconds_ : 0; }
    /// Whether the server gave this member a token to take its place back with (never shown).
    bool hasRejoinToken() const { return inRoom() && !rejoinToken_.empty(); }

    /// Merges `update` into the local copy and sends it; a null value removes its key. The
    /// server refuses writes a member may not make and restores the writer's copy.
    ErrorCode SetRoomProperties(const PropertyTable& update);
    ErrorCode SetMemberProperties(int32_t member, const PropertyTable& update);
    ErrorCode SetRoomOpen(bool open);
    /// Master client only: shows the room to join-random or hides it.
    ErrorCode SetRoomVisible(bool visible);

    // --- networked objects ----------------------------------------------------------------
    /// Creates an object owned by the local member, with a view id from its own range; it is in
    /// objects() at once.
    InstantiateResult Instantiate(std::string_view resource, Vector3 position, Quaternion rotation,
                                  int32_t group, ValueArray data);
    /// Destroys an object everywhere; only its owner or the master client may.
    ErrorCode Destroy(int32_t viewId);
    const std::map<int32_t, NetObjectInfo>& objects() const { return objects_; }
    const NetObjectInfo* FindObject(int32_t viewId) const;
    /// The owner of a view: the creator, or the master client for scene views (turrets).
    int32_t OwnerOf(int32_t viewId) const;

    // --- calls and transforms -------------------------------------------------------------
    /// Sends a remote call. `runLocally` tells the caller to run it itself now: a call to all,
    /// or a call aimed at itself (the master calling the master, a member calling itself).
    CallResult Call(int32_t viewId, std::string_view method, CallTarget target,
                    int32_t targetMember, const ValueArray& args);
    /// Sends a transform update of an object this member owns, on the unreliable channel.
    ErrorCode SendTransform(int32_t viewId, const TransformState& state);

private:
    struct Incoming {
        bool closed = false;       // the transport went down here
        bool measured = false;     // the first round trips are in: connected from here on
        bool snapshotEnd = false;  // a rejoin's snapshot has fully arrived
        std::vector<uint8_t> bytes;
    };

    /// Following a redirect: the new server's transport is connecting, or it was greeted and
    /// its welcome is awaited.
    enum class Redirect { None, Connecting, Welcoming };
    /// Joined with the link up: what sending needs.
    bool linked() const { return state_ == ClientState::Joined && !rejoining_; }
    /// Before the connected event: when the door did not let this client in, the next door
    /// of the settings is tried instead; false when none is left.
    bool TryNextDoor(DisconnectCause cause);
    /// A connection to `door` under way from `now`, with nothing of an earlier one.
    void StartConnecting(const std::string& door, double now);
    void BeginRejoin();
    void StartRejoinAttempt(double now);
    void RejoinAttemptFailed();
    void ServiceRejoin(double now);
    void SendRejoin();
    void ApplyRejoinResult(msg::JoinResult& result);
    void FinishRejoinSnapshot();
    /// Reports the differences between a held table and the server's and takes the server's.
    static PropertyTable Differences(const PropertyTable& held, const PropertyTable& server);

    template <typename M>
    bool Send(const M& message, Channel channel = Channel::Reliable);
    void Apply(const Incoming& incoming);
    void FollowRedirect(msg::Redirect& redirect);
    void RepeatRequestAfterRedirect();
    void StartRequest(JoinKind kind);
    void ApplyMessage();
    void ApplyJoinResult(msg::JoinResult& result);
    void ApplyReset(int32_t target, PropertyTable props);
    void RemoveObjectsOf(int32_t owner);
    void Finish(DisconnectCause cause, std::string message);
    void ClearRoom();
    void Emit(RoomEvent event) { events_.push_back(std::move(event)); }
    ErrorCode CheckUpdate(const PropertyTable& update);
    int32_t NextViewId();
    bool ProtocolFailure(const WireError& error);

    std::unique_ptr<ClientTransport> transport_;
    size_t nextDoor_ = 0;  // of settings_.otherDoors
    WireLimits limits_;
    MessageReader reader_;
    WireBuffer out_;
    WireBuffer payload_;
    ConnectSettings settings_;
    ClientState state_ = ClientState::Disconnected;
    double connectStartedAt_ = 0;
    double lastNow_ = 0;
    double lastPingAt_ = 0;
    bool measuring_ = false;  // welcomed, pinging back to back until the round trips are in
    size_t connectPongs_ = 0;
    ClockSync clock_;
    int32_t playersOnline_ = 0;
    std::string region_;
    DisconnectCause noticeCause_ = DisconnectCause::None;
    std::string noticeMessage_;
    bool paused_ = false;
    std::deque<Incoming> inbox_;
    std::deque<RoomEvent> events_;

    RoomState room_;
    int32_t localMember_ = 0;
    int32_t rejoinSeconds_ = 0;
    std::string rejoinToken_;  // in memory only; never logged
    std::string hostAddress_;

    // The join under way, kept so that it can be asked again where a redirect leads.
    JoinKind requestKind_ = JoinKind::Random;
    PropertyTable requestProps_;
    CreateRoomOptions requestCreate_;
    bool redirected_ = false;  // this request has followed its one redirect
    Redirect redirect_ = Redirect::None;
    double redirectStartedAt_ = 0;
    std::string redirectRoom_;
    std::string redirectSeat_;  // never logged
    std::map<int32_t, MemberState> members_;
    std::map<int32_t, NetObjectInfo> objects_;
    uint64_t nextObjectOrder_ = 1;
    int32_t nextViewOffset_ = 1;

    bool rejoining_ = false;
    double rejoinDeadline_ = 0;
    double nextAttemptAt_ = 0;
    double retryDelay_ = 0;
    int32_t rejoinAttempts_ = 0;
    double snapshotPing_ = -1;  // the ping sent after the rejoin: its answer ends the snapshot
    bool awaitingSnapshot_ = false;
    std::vector<int32_t> snapshotObjects_;  // view ids the rejoin's snapshot announced
};

}  // namespace quillet::room
