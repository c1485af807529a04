/*
 * Runs the server's side of each connection: the hello, joining and leaving, and passing room
 * messages on to the Room. OnPeerMessage() charges the rate limits and parses, then Dispatch()
 * picks the handler. A join is settled at once or, with a fleet directory, may be parked in asked_
 * under a ticket until OnDirectoryAnswer(). Peers, rooms and lobbies refer to one another by id,
 * and ForgetPeer() and CloseRoomIfEmpty() keep their maps in step. Tick() does the timed work.
 * Nothing here locks, so calls must not overlap.
 */
#include "server/room/RoomServer.h"

#include <algorithm>

#include "server/room/LogText.h"
#include "services/room/wire/LobbyFilter.h"
#include "services/room/wire/TransformState.h"
#include "services/room/wire/ValueCodec.h"

namespace quillet::roomd {

using room::DisconnectCause;
using room::ErrorCode;
using room::msg::MessageType;
namespace msg = room::msg;

// The initialisers after options_ read the member and not the parameter, which has been moved from
// by then. This holds only while the header declares options_ before the members that use it.
RoomServer::RoomServer(ServerTransport& transport, ServerOptions options, server::ServerLog& log,
                       double startTime)
    : transport_(transport),
      options_(std::move(options)),
      log_(log),
      startTime_(startTime),
      outbox_(transport, options_.limits.wire, log),
      reader_(options_.limits.wire, options_.limits.wire.maxRequestBytes),
      randomState_(options_.seed),
      lastSweep_(startTime),
      lastBacklogCheck_(startTime),
      admission_(options_.admission),
      shedder_(options_.shedding) {}

// A connection starts in pending_ and may send nothing but a hello until OnHello() takes it out.
// Both rate limits start counting at `now`.
void RoomServer::OnPeerConnected(PeerId peer, double now) {
    now_ = now;
    const ServerLimits& l = options_.limits;
    peers_.emplace(peer, Peer{peer, now, RateLimiter(l.messagesPerSecond, l.messageBurst, now),
                              RateLimiter(l.bytesPerSecond, l.byteBurst, now)});
    pending_.insert(peer);
    log_.Debug("RoomServer.OnPeerConnected: peer {}", peer);
    // Ids only grow: the first pending connection is the oldest.
    while (pending_.size() > options_.maxPendingPeers) {
        // ClosePeer() ends in ForgetPeer(), which takes the id out of pending_, so the loop moves
        // on. With a limit of 100, the 101st waiting connection pushes out the first.
        ClosePeer(peers_.at(*pending_.begin()), DisconnectCause::HandshakeTimeout,
                  "too many connections wait for their hello; the oldest goes");
    }
}

void RoomServer::OnPeerRefused(PeerId id, const std::string& reason, double now) {
    now_ = now;
    auto it = peers_.find(id);
    // An id that is no longer known has been closed already, so a late refusal does nothing.
    if (it != peers_.end()) ClosePeer(it->second, DisconnectCause::ProtocolError, reason);
}

void RoomServer::OnPeerDisconnected(PeerId id, double now) {
    // The transport lost the connection without a leave first: in a room that keeps places, the
    // member waits for its rejoin instead of leaving.
    auto it = peers_.find(id);
    if (it == peers_.end()) return;
    ++disconnected_;
    Peer& peer = it->second;
    if (Room* room = RoomOf(peer); room && room->rejoinSeconds() > 0) {
        // A drop at time 100 with rejoinSeconds 30 keeps the place until 130; a later sweep in
        // ExpireInactiveMembers() then ends it.
        room->Deactivate(peer.member, now + room->rejoinSeconds());
        // Cleared so that LeaveRoom(), called from ForgetPeer(), finds no room: otherwise it would
        // take out the member that has just been told to wait.
        peer.room = 0;
        peer.member = 0;
    }
    ForgetPeer(id);
}

// Takes a peer out of all the books: its room, the admission order, the waiting list and the
// online counts. It tells the peer nothing; ClosePeer() and Shutdown() do that first. References
// to the Peer are dead afterwards. A join it has with the directory stays in asked_ until the
// answer finds the peer gone.
void RoomServer::ForgetPeer(PeerId id) {
    auto it = peers_.find(id);
    if (it == peers_.end()) return;
    LeaveRoom(it->second);
    // Needed besides LeaveRoom(), which does this only for a peer still in a room;
    // OnPeerDisconnected() may have cleared that.
    ForgetAdmitted(it->second);
    pending_.erase(id);
    // Only a peer that got past its hello was counted. An application at zero is erased, so the
    // size of onlineByApp_ is the number of applications with someone online.
    if (it->second.ready) {
        --readyPeers_;
        auto online = onlineByApp_.find(it->second.appId);
        if (online != onlineByApp_.end() && --online->second <= 0) onlineByApp_.erase(online);
    }
    log_.Debug("RoomServer.ForgetPeer: peer {}", id);
    peers_.erase(it);
}

void RoomServer::OnPeerMessage(PeerId id, room::Channel channel, std::span<const uint8_t> bytes,
                               double now) {
    auto it = peers_.find(id);
    if (it == peers_.end()) return;  // closed earlier in this poll
    Peer& peer = it->second;
    now_ = now;
    ++messagesIn_;
    bytesIn_ += bytes.size();
    // Charged before parsing, so that a flood costs little work. A message of 200 bytes takes 1
    // from the first allowance and 200 from the second; when the first refuses, the second is not
    // touched.
    if (!peer.messages.Take(now, 1) || !peer.bytes.Take(now, static_cast<double>(bytes.size()))) {
        ClosePeer(peer, DisconnectCause::RateLimited, "sent faster than the rate limit");
        return;
    }
    room::WireError error;
    if (!reader_.Parse(bytes, error)) {
        ClosePeer(peer, DisconnectCause::ProtocolError, error.Describe());
        return;
    }
    Dispatch(peer, channel, now);
}

// On false the peer has been closed and erased, so the caller must return without touching it.
template <typename M>
bool RoomServer::Read(Peer& peer, M& message) {
    room::WireError error;
    if (reader_.Read(message, error)) return true;
    ClosePeer(peer, DisconnectCause::ProtocolError, error.Describe());
    return false;
}

// The handlers read from reader_, which holds the message OnPeerMessage() has just parsed. The
// first switch takes what needs no room, the second what acts inside one.
void RoomServer::Dispatch(Peer& peer, room::Channel channel, double now) {
    const auto type = static_cast<MessageType>(reader_.type());
    if (channel == room::Channel::Unreliable && type != MessageType::Transform) {
        ClosePeer(
            peer, DisconnectCause::ProtocolError,
            fmt::format("{} on the unreliable channel", msg::MessageTypeName(reader_.type())));
        return;
    }
    if (!peer.ready && type != MessageType::Hello) {
        ClosePeer(peer, DisconnectCause::ProtocolError, "the first message must be a hello");
        return;
    }
    switch (type) {
        case MessageType::Hello:
            OnHello(peer, now);
            return;
        case MessageType::Ping: {
            msg::Ping ping;
            if (!Read(peer, ping)) return;
            outbox_.Send(peer.id, msg::Pong{.clientTime = ping.clientTime,
                                            .serverTime = ServerTime(now),
                                            .playersOnline = PlayersOnline(peer.appId)});
            return;
        }
        case MessageType::JoinRandom:
            OnJoinRandom(peer, now);
            return;
        case MessageType::CreateRoom:
            OnCreateRoom(peer);
            return;
        case MessageType::JoinRoom:
            OnJoinRoom(peer);
            return;
        case MessageType::Rejoin:
            OnRejoin(peer);
            return;
        case MessageType::LeaveRoom: {
            msg::LeaveRoom leave;
            if (!Read(peer, leave)) return;
            LeaveRoom(peer);
            return;
        }
        default:
            break;
    }

    // Everything below acts inside a room.
    Room* room = RoomOf(peer);
    // Each case below reads its message before it looks at the room. A malformed message therefore
    // closes the peer even when it is in no room, while a well-formed one only gets this error and
    // the connection stays.
    auto notInRoom = [&](MessageType request) {
        outbox_.Send(peer.id, msg::Error{.code = static_cast<int32_t>(ErrorCode::NotInRoom),
                                         .request = static_cast<int32_t>(request),
                                         .message = "not in a room"});
    };
    switch (type) {
        case MessageType::SetProperties: {
            msg::SetProperties request;
            if (!Read(peer, request)) return;
            if (!room) return notInRoom(type);
            room->OnSetProperties(peer.member, request);
            // Only a change to target 0 can alter what the lobby indexes. The refresh runs whether
            // or not the room took the change, which is harmless since it copies the room's
            // present values.
            if (request.target == 0) {
                lobbies_[room->lobby()].Update(room->serial(), room->LobbyInts());
                MarkDirty(*room);
            }
            return;
        }
        case MessageType::SetRoomOpen: {
            msg::SetRoomOpen request;
            if (!Read(peer, request)) return;
            if (!room) return notInRoom(type);
            room->OnSetRoomOpen(peer.member, request.open);
            MarkDirty(*room);
            return;
        }
        case MessageType::SetRoomVisible: {
            msg::SetRoomVisible request;
            if (!Read(peer, request)) return;
            if (!room) return notInRoom(type);
            room->OnSetRoomVisible(peer.member, request.visible);
            MarkDirty(*room);
            return;
        }
        case MessageType::Instantiate: {
            msg::Instantiate request;
            if (!Read(peer, request)) return;
            room::WireError error;
            if (!room::CheckValueArray(request.data, options_.limits.wire, payloadZone_, error)) {
                ClosePeer(peer, DisconnectCause::ProtocolError,
                          "instantiation data: " + error.Describe());
                return;
            }
            if (!room) return notInRoom(type);
            room->OnInstantiate(peer.member, request);
            return;
        }
        case MessageType::Destroy: {
            msg::Destroy request;
            if (!Read(peer, request)) return;
            if (!room) return notInRoom(type);
            room->OnDestroy(peer.member, request.viewId);
            return;
        }
        case MessageType::Call: {
            msg::Call request;
            if (!Read(peer, request)) return;
            room::WireError error;
            if (request.method.empty()) {
                ClosePeer(peer, DisconnectCause::ProtocolError, "call without a method name");
                return;
            }
            // Room::OnCall() relies on its caller for this check, so it must stay ahead of that
            // call.
            if (!room::CheckValueArray(request.args, options_.limits.wire, payloadZone_, error)) {
                ClosePeer(peer, DisconnectCause::ProtocolError,
                          fmt::format("arguments of {}: {}", request.method, error.Describe()));
                return;
            }
            if (!room) return notInRoom(type);
            room->OnCall(peer.member, request);
            return;
        }
        case MessageType::Transform: {
            msg::Transform request;
            if (!Read(peer, request)) return;
            room::TransformState state;
            room::WireError error;
            if (!room::DecodeTransformState(request.state, state, payloadZone_, error)) {
                ClosePeer(peer, DisconnectCause::ProtocolError,
                          "transform state: " + error.Describe());
                return;
            }
            // Outside a room a state is dropped without an error: one sent just before a leave can
            // arrive after it on the unreliable channel.
            if (room) room->OnTransform(peer.member, request);
            return;
        }
        default:
            ClosePeer(peer, DisconnectCause::ProtocolError,
                      fmt::format("unexpected message {} ({})", reader_.type(),
                                  msg::MessageTypeName(reader_.type())));
            return;
    }
}

// Each failed check closes the peer, and nothing is counted until all have passed. That matches
// ForgetPeer(), which counts down only peers marked ready.
void RoomServer::OnHello(Peer& peer, double now) {
    msg::Hello hello;
    if (!Read(peer, hello)) return;
    if (peer.ready) {
        ClosePeer(peer, DisconnectCause::ProtocolError, "a second hello");
        return;
    }
    if (hello.protocol != room::kProtocolVersion) {
        ClosePeer(peer, DisconnectCause::InvalidAuthentication,
                  fmt::format("protocol {}, this server speaks {}", hello.protocol,
                              room::kProtocolVersion));
        return;
    }
    if (hello.appId.empty() || hello.gameVersion.empty()) {
        ClosePeer(peer, DisconnectCause::InvalidAuthentication,
                  "an application id and a game version are required");
        return;
    }
    // readyPeers_ does not include this peer yet: with maxCcu 100 the hundredth user gets in and
    // the next is closed.
    if (readyPeers_ >= options_.maxCcu) {
        ClosePeer(peer, DisconnectCause::MaxCcuReached,
                  fmt::format("the server holds its limit of {} users", options_.maxCcu));
        return;
    }
    peer.ready = true;
    pending_.erase(peer.id);
    peer.appId = hello.appId;
    // Rooms and lobbies are looked up under this, so equal names in two versions stay apart.
    // PublishDirtyRooms() splits it again at the newline.
    peer.app = hello.appId + '\n' + hello.gameVersion;
    peer.gameVersion = hello.gameVersion;
    peer.nickname = hello.nickname;
    ++readyPeers_;
    ++onlineByApp_[peer.appId];
    // Sent after the counts went up, so playersOnline includes the peer itself.
    outbox_.Send(peer.id, msg::Welcome{.clientTime = hello.clientTime,
                                       .serverTime = ServerTime(now),
                                       .playersOnline = PlayersOnline(peer.appId),
                                       .region = options_.region});
}

// Without a directory the room is picked here and now; with one, the request is parked and
// OnDirectoryAnswer() finishes it. Most refusals leave the peer connected and free to ask again,
// but closed admission or too costly a search ends the connection.
void RoomServer::OnJoinRandom(Peer& peer, double now) {
    msg::JoinRandom request;
    if (!Read(peer, request)) return;
    const auto kind = room::JoinKind::Random;
    if (peer.room != 0)
        return RefuseJoin(peer, kind, ErrorCode::AlreadyInRoom, "already in a room");
    if (!AdmitsNewMember(peer)) return;
    // JoinInto() reads this: a member that came without a seat is one that ShedNewestMembers() may
    // pick.
    peer.seated = false;
    room::LobbyFilterResult parsed = room::LobbyFilter::Parse(request.filter);
    if (!parsed.filter) return RefuseJoin(peer, kind, ErrorCode::InvalidFilter, parsed.error);
    if (request.lobbyKind == room::LobbyKind::Default && !parsed.filter->matchesEverything()) {
        return RefuseJoin(peer, kind, ErrorCode::InvalidFilter,
                          "filters apply in filterable lobbies only");
    }
    // JoinInto() tests this again, but a table that is too large should not cost a search or a
    // trip through the directory first.
    if (!TableFitsLimits(options_.limits, request.playerProps)) {
        return RefuseJoin(peer, kind, ErrorCode::LimitExceeded, "player properties too large");
    }
    if (directory_) {
        // The fleet's directory knows every room of the region; it answers later.
        uint64_t ticket = 0;
        if (!Ask(peer, kind, ticket)) return;
        // The filter is copied into the match here and moved into the pending request below, so
        // this call has to come first. No answer can slip in between, since answers come only
        // through TakeNews().
        directory_->JoinRandom(
            ticket, DirectoryMatch{peer.appId, peer.gameVersion, request.lobby, request.lobbyKind,
                                   request.expectedMaxPlayers, *parsed.filter});
        PendingRequest& pending = asked_[ticket];
        pending.peer = peer.id;
        pending.kind = kind;
        pending.random = std::move(request);
        pending.filter = std::move(parsed.filter);
        return;
    }
    auto lobby = lobbies_.find(LobbyKey{peer.app, request.lobbyKind, request.lobby});
    Room* best = nullptr;
    if (lobby != lobbies_.end()) {
        // Only the rooms that hold the filter's equalities are looked at, and the peer pays for
        // each of them against its message rate, so that no one scans the lobby for free.
        const std::set<uint64_t>& candidates =
            lobby->second.Candidates(parsed.filter->RequiredEqualities());
        // If a message paid for 50 rooms, 200 candidates would cost 4 messages on top of the one
        // already charged. A cost below 1 is covered by that first charge.
        const double cost = static_cast<double>(candidates.size()) /
                            static_cast<double>(options_.limits.matchmakingRoomsPerMessage);
        if (cost >= 1 && !peer.messages.Take(now, cost)) {
            ClosePeer(peer, DisconnectCause::RateLimited,
                      fmt::format("matchmaking over {} rooms faster than the rate limit",
                                  candidates.size()));
            return;
        }
        // Fill-room order: the fullest open room with space; the oldest among equals.
        for (uint64_t serial : candidates) {
            Room& candidate = *rooms_.at(serial);
            if (!candidate.visible() || candidate.CheckJoin() != ErrorCode::Ok) continue;
            if (request.expectedMaxPlayers != 0 &&
                candidate.maxPlayers() != request.expectedMaxPlayers) {
                continue;
            }
            // The candidates are chosen by the filter's equalities alone, so the whole filter is
            // tested here against the room as it stands.
            if (!parsed.filter->Matches(
                    [&](std::string_view key) { return candidate.LobbyInt(key); })) {
                continue;
            }
            // Only a strictly fuller room replaces the best, and the set runs from the lowest
            // serial up: among rooms of 3, 5 and 5 members the second wins.
            if (!best || candidate.memberCount() > best->memberCount()) best = &candidate;
        }
    }
    if (!best) return RefuseJoin(peer, kind, ErrorCode::NoMatchFound, "no open room matches");
    JoinInto(peer, *best, std::move(request.playerProps), kind);
}

void RoomServer::OnCreateRoom(Peer& peer) {
    msg::CreateRoom request;
    if (!Read(peer, request)) return;
    const auto kind = room::JoinKind::Create;
    if (peer.room != 0)
        return RefuseJoin(peer, kind, ErrorCode::AlreadyInRoom, "already in a room");
    // A client another server sent here with a seat held for it is always taken.
    if (request.seat.empty() && !AdmitsNewMember(peer)) return;
    if (!request.seat.empty()) ++redirectsFollowed_;
    peer.seated = !request.seat.empty();
    std::string name = request.roomName;
    if (name.empty()) {
        // Drawn before the directory is asked, because the directory needs a name to claim.
        name = GenerateRoomName(peer.app);
    } else if (roomsByName_.count({peer.app, name}) != 0) {
        return RefuseJoin(peer, kind, ErrorCode::GameIdAlreadyExists,
                          fmt::format("a room named \"{}\" exists", name));
    }
    for (const auto& key : request.lobbyKeys) {
        if (key.empty())
            return RefuseJoin(peer, kind, ErrorCode::InvalidRequest, "empty lobby key");
    }
    if (!TableFitsLimits(options_.limits, request.roomProps) ||
        !TableFitsLimits(options_.limits, request.playerProps)) {
        return RefuseJoin(peer, kind, ErrorCode::LimitExceeded, "properties too large");
    }
    if (directory_) {
        // The name is claimed fleet-wide first, and the room may belong on another server.
        uint64_t ticket = 0;
        if (!Ask(peer, kind, ticket)) return;
        directory_->PlaceRoom(ticket, peer.appId, peer.gameVersion, name, request.seat);
        PendingRequest& pending = asked_[ticket];
        pending.peer = peer.id;
        pending.kind = kind;
        // Counts the names the server drew. 0 marks a name the client chose, which is not swapped
        // for another when it is taken. It has to be read before the request is moved from in the
        // next line.
        pending.namesTried = request.roomName.empty() ? 1 : 0;
        pending.create = std::move(request);
        return;
    }
    CreateInto(peer, request, name);
}

// Registers the room under its serial, its lobby and its name, the three entries that
// CloseRoomIfEmpty() removes, and only then lets the creator in. The callers must have checked the
// name and the sizes of the tables first: a refusal in JoinInto() would leave the room standing
// without a member.
void RoomServer::CreateInto(Peer& peer, msg::CreateRoom& request, const std::string& name) {
    const auto kind = room::JoinKind::Create;
    Room::Settings settings;
    settings.name = name;
    settings.lobby = LobbyKey{peer.app, request.lobbyKind, request.lobby};
    // A request for 0 players gets the cap.
    settings.maxPlayers = request.maxPlayers == 0 ? msg::kMaxPlayersCap : request.maxPlayers;
    settings.open = request.open;
    settings.visible = request.visible;
    settings.props.Merge(request.roomProps);
    settings.lobbyKeys = request.lobbyKeys;
    settings.rejoinSeconds = request.rejoinSeconds;
    const uint64_t serial = nextRoomSerial_++;
    auto room = std::make_unique<Room>(serial, std::move(settings), outbox_, options_.limits, log_);
    Room& created = *room;
    rooms_.emplace(serial, std::move(room));
    lobbies_[created.lobby()].Add(serial, created.LobbyInts());
    roomsByName_[{peer.app, name}] = serial;
    log_.Info("RoomServer.OnCreateRoom: room {} in lobby \"{}\" ({}), up to {} players",
              LogText(name), LogText(created.lobby().name),
              room::LobbyKindName(created.lobby().kind), created.maxPlayers());
    MarkDirty(created);
    JoinInto(peer, created, std::move(request.playerProps), kind);
}

// A room of this server is joined at once, with the directory or without. Only a name unknown here
// is looked up in the fleet, and the request then waits in asked_.
void RoomServer::OnJoinRoom(Peer& peer) {
    msg::JoinRoom request;
    if (!Read(peer, request)) return;
    const auto kind = room::JoinKind::ByName;
    if (peer.room != 0)
        return RefuseJoin(peer, kind, ErrorCode::AlreadyInRoom, "already in a room");
    // A client another server sent here with a seat held for it is always taken.
    if (request.seat.empty() && !AdmitsNewMember(peer)) return;
    peer.seated = !request.seat.empty();
    auto it = roomsByName_.find({peer.app, request.roomName});
    // A seat another server held here for this client is used up by its arrival, in or not.
    if (!request.seat.empty()) ++redirectsFollowed_;
    if (directory_ && !request.seat.empty()) directory_->ReleaseSeat(request.seat, SeatEnd::Used);
    if (it == roomsByName_.end() && directory_) {
        uint64_t ticket = 0;
        if (!Ask(peer, kind, ticket)) return;
        directory_->FindRoom(ticket, peer.appId, peer.gameVersion, request.roomName);
        PendingRequest& pending = asked_[ticket];
        pending.peer = peer.id;
        pending.kind = kind;
        pending.byName = std::move(request);
        return;
    }
    if (it == roomsByName_.end()) {
        return RefuseJoin(peer, kind, ErrorCode::GameDoesNotExist,
                          fmt::format("no room named \"{}\"", request.roomName));
    }
    Room& room = *rooms_.at(it->second);
    const ErrorCode check = room.CheckJoin();
    if (check != ErrorCode::Ok) {
        return RefuseJoin(peer, kind, check, std::string(room::ErrorCodeName(check)));
    }
    JoinInto(peer, room, std::move(request.playerProps), kind);
}

// The last step of each join except a rejoin. The caller has either checked CheckJoin() or just
// made the room. Where places are kept, the member gets a token to come back with; elsewhere the
// token is empty.
void RoomServer::JoinInto(Peer& peer, Room& room, room::PropertyTable props, room::JoinKind kind) {
    if (!TableFitsLimits(options_.limits, props)) {
        return RefuseJoin(peer, kind, ErrorCode::LimitExceeded, "player properties too large");
    }
    peer.member = room.Join(peer.id, peer.nickname, std::move(props), kind,
                            room.rejoinSeconds() > 0 ? NewToken() : std::string());
    peer.room = room.serial();
    // nextAdmitted_ only rises, so the end of admittedOrder_ is the newest member. A seated peer
    // gets no number and is thus passed over by shedding.
    if (!peer.seated) {
        peer.admitted = nextAdmitted_++;
        admittedOrder_.emplace(peer.admitted, peer.id);
    }
    MarkDirty(room);
}

// Gives a kept place back to a client on a new connection. There is no admission check and no
// admission number, so a returning member is neither turned away nor shed while the server is
// behind.
void RoomServer::OnRejoin(Peer& peer) {
    msg::Rejoin request;
    if (!Read(peer, request)) return;
    const auto kind = room::JoinKind::Rejoin;
    if (peer.room != 0)
        return RefuseJoin(peer, kind, ErrorCode::AlreadyInRoom, "already in a room");
    auto named = roomsByName_.find({peer.app, request.roomName});
    Room* room = named == roomsByName_.end() ? nullptr : rooms_.at(named->second).get();
    const RoomMember* member = room ? room->FindMember(request.member) : nullptr;
    // A wrong token is told no more than a full room would be.
    if (!member || !room->TokenMatches(request.member, request.token))
        return RefuseJoin(peer, kind, ErrorCode::GameFull, "no place to take back");
    if (member->active) {
        // The old connection still lingers here: it goes, and the new one takes the seat.
        auto old = peers_.find(member->peer);
        // The old connection is looked up before this, because an inactive member's peer is 0.
        // Making the member inactive first lets Reactivate() below serve both cases.
        room->Deactivate(request.member, now_ + room->rejoinSeconds());
        if (old != peers_.end()) {
            // Without this, ClosePeer() would take the member out of the room before the new
            // connection gets it.
            old->second.room = 0;
            old->second.member = 0;
            ClosePeer(old->second, DisconnectCause::ConnectionLost,
                      "its member came back on another connection");
        }
    }
    // The token is replaced each time, so the one just used does not serve for another rejoin.
    room->Reactivate(request.member, peer.id, NewToken());
    peer.room = room->serial();
    peer.member = request.member;
}

// Draws from tokenSource_ and not from NextRandom(), whose sequence follows from the seed. Four
// parts of at least eight hex digits make 32 characters or more.
std::string RoomServer::NewToken() {
    std::string token;
    for (int i = 0; i < 4; ++i) token += fmt::format("{:08x}", tokenSource_());
    return token;
}

void RoomServer::ExpireInactiveMembers(double now) {
    // Collected first and removed after, because CloseRoomIfEmpty() erases from rooms_, which
    // would break the walk over it.
    std::vector<std::pair<uint64_t, int32_t>> expired;
    for (const auto& [serial, room] : rooms_) {
        if (room->rejoinSeconds() == 0) continue;
        for (int32_t member : room->ExpiredMembers(now)) expired.emplace_back(serial, member);
    }
    for (const auto& [serial, member] : expired) {
        auto it = rooms_.find(serial);
        if (it == rooms_.end()) continue;
        Room& room = *it->second;
        room.Leave(member);
        MarkDirty(room);
        CloseRoomIfEmpty(room);
    }
}

// Does nothing for a peer in no room, so ForgetPeer() can call it for any peer.
void RoomServer::LeaveRoom(Peer& peer) {
    Room* room = RoomOf(peer);
    if (!room) return;
    room->Leave(peer.member);
    peer.room = 0;
    peer.member = 0;
    ForgetAdmitted(peer);
    // Has to come before CloseRoomIfEmpty(), which may destroy the room. The mark is kept by
    // serial, so a room that closes is still unpublished on the next tick.
    MarkDirty(*room);
    CloseRoomIfEmpty(*room);
}

void RoomServer::ForgetAdmitted(Peer& peer) {
    if (peer.admitted == 0) return;
    admittedOrder_.erase(peer.admitted);
    peer.admitted = 0;
}

// Undoes the three entries made by CreateInto(). A lobby goes with its last room, so empty ones do
// not pile up. When the room closes, the caller's reference is dead on return. An inactive member
// still counts, so its room stays open.
void RoomServer::CloseRoomIfEmpty(Room& closing) {
    Room* room = &closing;
    if (!room->empty()) return;
    auto& lobby = lobbies_[room->lobby()];
    lobby.Remove(room->serial());
    if (lobby.empty()) lobbies_.erase(room->lobby());
    roomsByName_.erase({room->lobby().app, room->name()});
    log_.Info("RoomServer.LeaveRoom: room {} is empty and closes", LogText(room->name()));
    rooms_.erase(room->serial());
}

// Answers a join with a failure and changes no state: the connection stays open and the peer can
// try again.
void RoomServer::RefuseJoin(Peer& peer, room::JoinKind kind, ErrorCode code, std::string message) {
    log_.Debug("RoomServer.RefuseJoin: peer {}: {}: {}", peer.id, room::JoinKindName(kind),
               LogText(message));
    msg::JoinResult result;
    result.kind = kind;
    result.code = static_cast<int32_t>(code);
    result.message = std::move(message);
    outbox_.Send(peer.id, result);
}

// Tells the peer why, closes its connection and forgets it. A member closed this way leaves its
// room at once, even where places are kept, unlike in OnPeerDisconnected(). `peer` is a dead
// reference on return.
void RoomServer::ClosePeer(Peer& peer, DisconnectCause cause, const std::string& reason,
                           bool discardQueued) {
    // A flood of connections closes thousands of peers: the log tells a few each second and how
    // many it left out.
    uint64_t heldBack = 0;
    if (log_.enabled(server::LogLevel::Warning) && closeLog_.Allow(now_, heldBack)) {
        log_.Warning("RoomServer.ClosePeer: peer {} ({}): {}: {}{}", peer.id,
                     peer.nickname.empty() ? "-" : LogText(peer.nickname),
                     room::DisconnectCauseName(cause), LogText(reason),
                     heldBack == 0 ? std::string()
                                   : fmt::format(" ({} more closed peers not logged)", heldBack));
    }
    const auto causeIndex = static_cast<size_t>(cause);
    if (causeIndex < closedByCause_.size()) ++closedByCause_[causeIndex];
    // A normal close sends the reason as one more message and lets the transport finish; an abort
    // gives the transport only the cause.
    if (discardQueued) {
        transport_.Abort(peer.id, cause);
    } else {
        outbox_.Send(peer.id, msg::Disconnect{.cause = cause, .message = reason});
        transport_.Close(peer.id);
    }
    const PeerId id = peer.id;
    ForgetPeer(id);
}

Room* RoomServer::RoomOf(const Peer& peer) {
    if (peer.room == 0) return nullptr;
    auto it = rooms_.find(peer.room);
    return it == rooms_.end() ? nullptr : it->second.get();
}

uint64_t RoomServer::NextRandom() {
    // splitmix64: small, and the same names for the same seed on every platform.
    uint64_t z = (randomState_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string RoomServer::GenerateRoomName(const std::string& app) {
    for (;;) {
        // The mask keeps 48 bits, which is 12 hex digits. Only the names on this server are
        // checked; a clash with another server is met by the redraw in OnDirectoryAnswer().
        std::string name = fmt::format("room-{:012x}", NextRandom() & 0xFFFFFFFFFFFFull);
        if (roomsByName_.count({app, name}) == 0) return name;
    }
}

// The share from elsewhere is as old as the directory's last refresh, and 0 on a server without a
// directory.
int32_t RoomServer::PlayersOnline(const std::string& appId) const {
    auto it = onlineByApp_.find(appId);
    auto elsewhere = onlineElsewhere_.find(appId);
    return (it == onlineByApp_.end() ? 0 : it->second) +
           (elsewhere == onlineElsewhere_.end() ? 0 : elsewhere->second);
}

// ---- the fleet --------------------------------------------------------------------------------

bool RoomServer::Ask(Peer& peer, room::JoinKind kind, uint64_t& ticket) {
    // One directory request at a time per peer: the ticket is cleared when its answer is handled.
    // On false the peer has had its refusal, so callers just return; on true they store the
    // request in asked_ under the new ticket.
    if (peer.ticket != 0) {
        RefuseJoin(peer, kind, ErrorCode::InvalidRequest, "a join is under way");
        return false;
    }
    // One seat held elsewhere per peer: a new request gives the last one back.
    if (!peer.seat.empty()) {
        directory_->ReleaseSeat(peer.seat, SeatEnd::GivenBack);
        peer.seat.clear();
    }
    ticket = nextTicket_++;
    peer.ticket = ticket;
    return true;
}

// Without a directory nothing would empty the set, so nothing is put in. Several changes between
// two ticks become one publish.
void RoomServer::MarkDirty(const Room& room) {
    if (directory_) dirtyRooms_.insert(room.serial());
}

void RoomServer::PublishDirtyRooms() {
    for (uint64_t serial : dirtyRooms_) {
        auto it = rooms_.find(serial);
        // The room closed after it was marked. One that opened and closed between two ticks is
        // unpublished without having been published, so the directory must accept a serial it has
        // not seen.
        if (it == rooms_.end()) {
            directory_->Unpublish(serial);
            continue;
        }
        const Room& room = *it->second;
        const std::string& app = room.lobby().app;  // id and version
        const size_t split = app.find('\n');
        DirectoryRoom published;
        published.appId = app.substr(0, split);
        // An app made of demo, a newline and 1.2 gives the id demo and the version 1.2.
        published.gameVersion = split == std::string::npos ? std::string() : app.substr(split + 1);
        published.name = room.name();
        published.lobby = room.lobby().name;
        published.lobbyKind = room.lobby().kind;
        published.lobbyInts = room.LobbyInts();
        published.members = room.memberCount();
        published.maxPlayers = room.maxPlayers();
        published.open = room.open();
        published.visible = room.visible();
        directory_->Publish(serial, published);
    }
    dirtyRooms_.clear();
}

// Lets parked joins be answered between ticks. With nothing asked it returns early and leaves
// other news, such as online counts, to Tick(). True means at least one answer was taken.
bool RoomServer::AnswerDirectory(double now) {
    if (!directory_ || asked_.empty()) return false;
    now_ = now;
    return TakeDirectoryNews() > 0;
}

size_t RoomServer::TakeDirectoryNews() {
    DirectoryNews news = directory_->TakeNews();
    // Without a refresh the last known counts stay in use.
    if (news.onlineElsewhere) onlineElsewhere_ = std::move(*news.onlineElsewhere);
    for (DirectoryAnswer& answer : news.answers) OnDirectoryAnswer(answer);
    return news.answers.size();
}

void RoomServer::OnDirectoryAnswer(DirectoryAnswer& answer) {
    auto asked = asked_.find(answer.ticket);
    if (asked == asked_.end()) return;
    // Taken out of asked_ before it is handled, so each ticket is answered once; a redraw below
    // adds a fresh entry under a new ticket.
    PendingRequest pending = std::move(asked->second);
    asked_.erase(asked);
    auto found = peers_.find(pending.peer);
    if (found == peers_.end() || found->second.ticket != answer.ticket) {
        // The peer left while the directory looked: what was held for it goes back.
        if (answer.kind == DirectoryAnswer::Kind::Elsewhere)
            directory_->ReleaseSeat(answer.seat, SeatEnd::GivenBack);
        return;
    }
    Peer& peer = found->second;
    // Cleared before the switch, since Ask() would otherwise refuse the redraw as a join under
    // way.
    peer.ticket = 0;
    const room::JoinKind kind = pending.kind;
    switch (answer.kind) {
        case DirectoryAnswer::Kind::Refused:
            // namesTried starts at 1 for a drawn name, so refusals at 1, 2 and 3 each bring
            // another draw: four names in all before the client hears of it.
            if (kind == room::JoinKind::Create && answer.code == ErrorCode::GameIdAlreadyExists &&
                pending.namesTried > 0 && pending.namesTried < 4) {
                // A name this server drew is another server's: another draw.
                uint64_t ticket = 0;
                if (!Ask(peer, kind, ticket)) return;
                pending.namesTried++;
                directory_->PlaceRoom(ticket, peer.appId, peer.gameVersion,
                                      GenerateRoomName(peer.app), pending.create.seat);
                asked_[ticket] = std::move(pending);
                return;
            }
            return RefuseJoin(peer, kind, answer.code, answer.message);
        case DirectoryAnswer::Kind::Elsewhere:
            // Kept so that the peer's next Ask() gives the seat back if the client asks for
            // another room instead of going.
            peer.seat = answer.seat;
            log_.Debug("RoomServer.OnDirectoryAnswer: peer {} goes to {} for room {}", peer.id,
                       LogText(answer.address), LogText(answer.roomName));
            ++redirectsSent_[static_cast<size_t>(kind)];
            outbox_.Send(peer.id, msg::Redirect{.kind = kind,
                                                .address = answer.address,
                                                .roomName = answer.roomName,
                                                .seat = answer.seat});
            return;
        case DirectoryAnswer::Kind::Here:
            break;
    }
    if (kind == room::JoinKind::Create) {
        // The name was free here when the request came, but it may have been taken while the
        // directory worked.
        if (roomsByName_.count({peer.app, answer.roomName}) != 0) {
            return RefuseJoin(peer, kind, ErrorCode::GameIdAlreadyExists,
                              fmt::format("a room named \"{}\" exists", answer.roomName));
        }
        return CreateInto(peer, pending.create, answer.roomName);
    }
    // A join-random the directory matched with a room of this server: the room as it is now
    // decides, since the directory's copy may be a moment old.
    auto named = roomsByName_.find({peer.app, answer.roomName});
    Room* room = named == roomsByName_.end() ? nullptr : rooms_.at(named->second).get();
    const msg::JoinRandom& request = pending.random;
    // The same tests as the search in OnJoinRandom(), repeated on the live room. When one fails
    // the client is told that nothing matches; no second room is looked for.
    if (!room || kind != room::JoinKind::Random || !room->visible() ||
        room->CheckJoin() != ErrorCode::Ok ||
        room->lobby() != LobbyKey{peer.app, request.lobbyKind, request.lobby} ||
        (request.expectedMaxPlayers != 0 && room->maxPlayers() != request.expectedMaxPlayers) ||
        !pending.filter->Matches([&](std::string_view key) { return room->LobbyInt(key); })) {
        return RefuseJoin(peer, kind, ErrorCode::NoMatchFound, "no open room matches");
    }
    JoinInto(peer, *room, std::move(pending.random.playerProps), kind);
}

// Lag, in seconds, and the busy share reach admission_ and shedder_ by separate calls, and either
// measure can close admission.
void RoomServer::ObserveLag(double now, double lag) {
    shedder_.ObserveLag(lag);
    ReportAdmission(admission_.Observe(now, lag), now, lag);
}

void RoomServer::ObserveBusy(double now, double share) {
    shedder_.ObserveBusy(share);
    // Stored first, because ReportAdmission() prints it: 0.93 is logged as 93 %.
    busyShare_ = share;
    ReportAdmission(admission_.ObserveBusy(now, share), now, lag_);
}

void RoomServer::ReportAdmission(AdmissionControl::Change change, double now, double lag) {
    // Kept on each call, change or not, since ObserveBusy() has no lag of its own to pass.
    lag_ = lag;
    switch (change) {
        case AdmissionControl::Change::Closed:
            if (admission_.closedOnLag()) {
                log_.Warning(
                    "RoomServer.Admission: {:.0f} ms behind for {:.1f} s: new members are told "
                    "the server is full",
                    lag * 1000, now - admission_.laggingSince().value_or(now));
            } else {
                log_.Warning(
                    "RoomServer.Admission: its core {:.0f} % busy for {:.1f} s: new members are "
                    "told the server is full",
                    busyShare_ * 100, now - admission_.busySince().value_or(now));
            }
            break;
        case AdmissionControl::Change::Opened:
            log_.Warning(
                "RoomServer.Admission: caught up: new members are taken again ({} refused "
                "meanwhile)",
                refusedAsFull_);
            break;
        case AdmissionControl::Change::None:
            break;
    }
}

// Closes the peer and not only its request, so on false the caller must return without touching
// it. Clients that bring a seat and rejoins do not come through here.
bool RoomServer::AdmitsNewMember(Peer& peer) {
    if (admission_.open()) return true;
    ++refusedAsFull_;
    ClosePeer(peer, DisconnectCause::MaxCcuReached, "the server is full: it is behind");
    return false;
}

// The steps run at different paces: the directory and shedding on each call, the queue check every
// 0.1 s, the rest every 0.25 s. Answers are taken before dirty rooms are published, so a room
// created by an answer goes out in the same tick.
void RoomServer::Tick(double now) {
    now_ = now;
    if (directory_) {
        TakeDirectoryNews();
        PublishDirtyRooms();
    }
    if (const uint64_t held = closeLog_.TakeHeldBack(now); held > 0)
        log_.Warning("RoomServer.ClosePeer: {} more closed peers not logged", held);
    // Often enough that a stalled peer's queue overshoots the limit by a tenth of a second of
    // its room's traffic at most; rarely enough that walking the queues costs nothing.
    if (now - lastBacklogCheck_ >= 0.1) {
        lastBacklogCheck_ = now;
        CloseBackloggedPeers();
    }
    ShedNewestMembers(now);
    if (now - lastSweep_ < 0.25) return;
    lastSweep_ = now;
    ExpireInactiveMembers(now);
    if (directory_ && onlineReported_ != onlineByApp_) {
        onlineReported_ = onlineByApp_;
        directory_->ReportOnline(onlineByApp_);
    }
    // Late peers are listed first and closed after, because ClosePeer() erases from pending_.
    closeList_.clear();
    for (PeerId id : pending_) {
        if (now - peers_.at(id).connectedAt <= options_.helloTimeout) break;  // oldest first
        closeList_.push_back(id);
    }
    for (PeerId id : closeList_) {
        ClosePeer(peers_.at(id), DisconnectCause::HandshakeTimeout, "no hello in time");
    }
}

void RoomServer::ShedNewestMembers(double now) {
    const size_t due = shedder_.Due(now, admission_.open(), admittedOrder_.size());
    if (due == 0) return;
    log_.Warning(
        "RoomServer.ShedNewestMembers: still behind with admission closed: the newest {} "
        "of {} members are told the server is full",
        due, admittedOrder_.size());
    for (size_t i = 0; i < due && !admittedOrder_.empty(); ++i) {
        // Looked up afresh each time: closing the peer erases its entry through ForgetAdmitted(),
        // so the end is then the next newest member.
        const PeerId id = std::prev(admittedOrder_.end())->second;
        ++shed_;
        // Closed at once with what is queued for it: a close after the queue would go on
        // sending (and resending) it, the work shedding is to save. The cause travels in the
        // transport's goodbye. Its member leaves at once.
        ClosePeer(peers_.at(id), DisconnectCause::MaxCcuReached,
                  "the server is full: it is behind and lets its newest members go",
                  /*discardQueued=*/true);
    }
}

void RoomServer::CloseBackloggedPeers() {
    const size_t limit = options_.limits.maxQueuedBytes;
    closeList_.clear();
    for (const auto& [id, peer] : peers_) {
        // A queue of exactly the limit is still allowed. Closing waits for the second loop, since
        // it erases from peers_.
        if (transport_.QueuedReliableBytes(id) > limit) closeList_.push_back(id);
    }
    for (PeerId id : closeList_) {
        const size_t queued = transport_.QueuedReliableBytes(id);
        ClosePeer(peers_.at(id), DisconnectCause::ConnectionLost,
                  fmt::format("{} bytes of reliable data wait for it, over the limit of {}: it "
                              "does not keep up with its room",
                              queued, limit),
                  /*discardQueued=*/true);
    }
}

void RoomServer::Shutdown() {
    std::vector<PeerId> ids;
    // The ids are copied because ForgetPeer() erases from peers_. ClosePeer() is not used here, so
    // these closings do not show in closedByCause_.
    for (const auto& [id, peer] : peers_) ids.push_back(id);
    for (PeerId id : ids) {
        Peer& peer = peers_.at(id);
        outbox_.Send(id, msg::Disconnect{.cause = DisconnectCause::ServerShutdown,
                                         .message = "the server stops"});
        transport_.Close(id);
        ForgetPeer(peer.id);
    }
}

ServerStats RoomServer::stats() const {
    ServerStats s;
    s.peers = peers_.size();
    s.rooms = rooms_.size();
    // Includes inactive members whose places are kept, so the sum can exceed the number of
    // connections.
    for (const auto& [serial, room] : rooms_) s.members += static_cast<size_t>(room->memberCount());
    s.applications = onlineByApp_.size();
    s.messagesIn = messagesIn_;
    s.messagesOut = outbox_.messagesSent();
    s.bytesIn = bytesIn_;
    s.bytesOut = outbox_.bytesSent();
    s.closedByCause = closedByCause_;
    s.disconnected = disconnected_;
    s.admissionOpen = admission_.open();
    s.refusedAsFull = refusedAsFull_;
    s.shed = shed_;
    s.redirectsSent = redirectsSent_;
    s.redirectsFollowed = redirectsFollowed_;
    return s;
}

}  // namespace quillet::roomd
