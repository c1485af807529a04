#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "server/common/ServerLog.h"
#include "server/room/LogThrottle.h"
#include "server/room/RateLimiter.h"
#include "server/room/Room.h"
#include "server/room/RoomDirectory.h"
#include "server/room/RoomOutbox.h"
#include "server/room/ServerOptions.h"
#include "server/room/ServerTransport.h"
#include "services/room/wire/MessageCodec.h"

namespace quillet::roomd {

struct ServerStats {
    size_t peers = 0;  // connections, introduced or not
    size_t rooms = 0;
    size_t members = 0;       // room members over all rooms
    size_t applications = 0;  // application ids with users online
    uint64_t messagesIn = 0;
    uint64_t messagesOut = 0;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    // Peers the server closed, by cause; and connections the transport reported ended.
    std::array<uint64_t, room::kDisconnectCauseCount> closedByCause{};
    uint64_t disconnected = 0;
    bool admissionOpen = true;
    uint64_t refusedAsFull = 0;  // joins refused while admission was closed
    uint64_t shed = 0;           // members let go, newest first, while the server fell behind
    // Clients sent to another server of the fleet, by the request they asked; and clients that
    // arrived here with a seat another server held for them.
    std::array<uint64_t, room::kJoinKindCount> redirectsSent{};
    uint64_t redirectsFollowed = 0;
};

/// The room server core: connections, applications and versions, lobbies, matchmaking, rooms.
/// Single-threaded and transport-agnostic; time comes in as `now` (seconds) with every call, so
/// on the loopback network it runs on simulated time and a run is reproducible. Malformed or
/// oversized input closes that peer with a logged reason; nothing a peer sends can crash it.
class RoomServer final : public ServerTransportHandler {
public:
    RoomServer(ServerTransport& transport, ServerOptions options, server::ServerLog& log,
               double startTime = 0);

    void OnPeerConnected(PeerId peer, double now) override;
    void OnPeerMessage(PeerId peer, room::Channel channel, std::span<const uint8_t> bytes,
                       double now) override;
    void OnPeerDisconnected(PeerId peer, double now) override;
    void OnPeerRefused(PeerId peer, const std::string& reason, double now) override;
    void OnBacklog(double waitedSeconds, double now) override { ObserveLag(now, waitedSeconds); }
    /// The share of its core the server's own work took lately (0 to 1): whether falling behind
    /// is its members' doing, for shedding; and a busy core closes admission before it lags.
    /// Opens and closes admission too.
    void ObserveBusy(double now, double share);

    /// Housekeeping once per server tick: closes connections that never introduced themselves
    /// and peers whose queued reliable data passed the limit.
    void Tick(double now);
    /// The server is `lag` seconds behind (how long the oldest datagram it has not read yet has
    /// waited; the transport tells it before each batch it reads). Opens and closes admission.
    void ObserveLag(double now, double lag);
    /// Tells every connection the server stops, and closes them.
    void Shutdown();

    /// Seconds since the server started: the shared clock of every room.
    double ServerTime(double now) const { return now - startTime_; }
    ServerStats stats() const;
    /// Joins a fleet: rooms are published to the directory and matchmaking goes through it.
    /// Without one the server is a fleet of its own. The directory outlives the server.
    void AttachDirectory(RoomDirectory& directory) { directory_ = &directory; }
    /// Requests the directory has not answered yet: their answers are picked up by a tick.
    bool awaitingDirectory() const { return !asked_.empty(); }
    /// Hands the directory's answers that have come to their peers now, ahead of the tick; true
    /// when any did. The loop calls it before reading the sockets and flushes at once, so that a
    /// matchmaking answer does not wait behind a loaded poll's relays.
    bool AnswerDirectory(double now);
    uint64_t messagesIn() const { return messagesIn_; }
    const ServerOptions& options() const { return options_; }

private:
    struct Peer {
        Peer(PeerId peerId, double now, RateLimiter messageLimit, RateLimiter byteLimit)
            : id(peerId), connectedAt(now), messages(messageLimit), bytes(byteLimit) {}
        PeerId id = 0;
        double connectedAt = 0;
        bool ready = false;  // said hello
        std::string appId;
        std::string app;  // application id and version
        std::string gameVersion;
        std::string nickname;
        uint64_t room = 0;  // room serial, 0 when in none
        int32_t member = 0;
        uint64_t ticket = 0;    // a directory request under way
        std::string seat;       // held elsewhere for it by its last redirect
        bool seated = false;    // its join presented a seat held for it here
        uint64_t admitted = 0;  // its place in admittedOrder_, 0 when not there
        RateLimiter messages;
        RateLimiter bytes;
    };

    /// A request waiting for the directory's answer.
    struct PendingRequest {
        PeerId peer = 0;
        room::JoinKind kind = room::JoinKind::Random;
        room::msg::JoinRandom random;
        room::msg::CreateRoom create;
        room::msg::JoinRoom byName;
        std::optional<room::LobbyFilter> filter;
        int namesTried = 0;
    };

    void Dispatch(Peer& peer, room::Channel channel, double now);
    /// Starts a directory request for the peer; false (and the peer is told) when one is under
    /// way already.
    bool Ask(Peer& peer, room::JoinKind kind, uint64_t& ticket);
    /// The directory's answers and figures since the last look; how many answers came.
    size_t TakeDirectoryNews();
    void OnDirectoryAnswer(DirectoryAnswer& answer);
    void PublishDirtyRooms();
    void MarkDirty(const Room& room);
    void CreateInto(Peer& peer, room::msg::CreateRoom& request, const std::string& name);
    void OnHello(Peer& peer, double now);
    void OnJoinRandom(Peer& peer, double now);
    void OnCreateRoom(Peer& peer);
    void OnJoinRoom(Peer& peer);
    /// False, with the peer told the server is full and closed, while admission is closed. A
    /// rejoin does not ask: a member coming back always gets its place.
    bool AdmitsNewMember(Peer& peer);
    void JoinInto(Peer& peer, Room& room, room::PropertyTable props, room::JoinKind kind);
    void OnRejoin(Peer& peer);
    /// Lets the newest members that came through admission go while the shedder says so.
    void ShedNewestMembers(double now);
    void ReportAdmission(AdmissionControl::Change change, double now, double lag);
    void ForgetAdmitted(Peer& peer);
    void LeaveRoom(Peer& peer);
    void CloseRoomIfEmpty(Room& room);
    /// Forgets a peer; its member leaves its room at once.
    void ForgetPeer(PeerId id);
    /// Members whose rejoin time ran out leave their rooms.
    void ExpireInactiveMembers(double now);
    /// A rejoin token: 128 random bits from the system's source, in hex.
    std::string NewToken();
    void RefuseJoin(Peer& peer, room::JoinKind kind, room::ErrorCode code, std::string message);
    /// `discardQueued`: close at once and free what is queued (it will never be read), instead
    /// of telling the peer why after what is queued.
    void ClosePeer(Peer& peer, room::DisconnectCause cause, const std::string& reason,
                   bool discardQueued = false);
    void CloseBackloggedPeers();
    Room* RoomOf(const Peer& peer);
    std::string GenerateRoomName(const std::string& app);
    uint64_t NextRandom();
    int32_t PlayersOnline(const std::string& appId) const;
    template <typename M>
    bool Read(Peer& peer, M& message);

    ServerTransport& transport_;
    ServerOptions options_;
    server::ServerLog& log_;
    double startTime_;
    RoomOutbox outbox_;
    room::MessageReader reader_;
    msgpack::zone payloadZone_;
    std::map<PeerId, Peer> peers_;
    int32_t readyPeers_ = 0;
    std::map<std::string, int32_t> onlineByApp_;
    std::map<uint64_t, std::unique_ptr<Room>> rooms_;  // by serial: creation order
    std::map<LobbyKey, Lobby> lobbies_;
    std::map<std::pair<std::string, std::string>, uint64_t> roomsByName_;  // (app, name)
    uint64_t nextRoomSerial_ = 1;
    uint64_t randomState_;
    std::random_device tokenSource_;
    uint64_t messagesIn_ = 0;
    uint64_t bytesIn_ = 0;
    std::array<uint64_t, room::kDisconnectCauseCount> closedByCause_{};
    uint64_t disconnected_ = 0;
    double lastSweep_ = 0;
    double lastBacklogCheck_ = 0;
    std::vector<PeerId> closeList_;  // reused by the sweeps
    std::set<PeerId> pending_;       // connections that have not said hello, oldest first
    double now_ = 0;                 // the latest time the server was given
    LogThrottle closeLog_{20};       // warnings about closed peers, per second
    AdmissionControl admission_;
    uint64_t refusedAsFull_ = 0;
    LoadShedder shedder_;
    double lag_ = 0;  // the latest lag and busy share told, for the log
    double busyShare_ = 0;
    // Members that came in through admission (not rejoiners or seat holders), by arrival: the
    // ones shed first are at the end.
    std::map<uint64_t, PeerId> admittedOrder_;
    uint64_t nextAdmitted_ = 1;
    uint64_t shed_ = 0;
    std::array<uint64_t, room::kJoinKindCount> redirectsSent_{};
    uint64_t redirectsFollowed_ = 0;
    RoomDirectory* directory_ = nullptr;
    uint64_t nextTicket_ = 1;
    std::map<uint64_t, PendingRequest> asked_;  // by ticket
    std::set<uint64_t> dirtyRooms_;             // serials to publish again (or unpublish)
    std::map<std::string, int32_t> onlineElsewhere_;
    std::map<std::string, int32_t> onlineReported_;
};

}  // namespace quillet::roomd
