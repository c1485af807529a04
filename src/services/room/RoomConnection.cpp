/*
 * Runs the client side of a room session as a state machine over a message transport. Service
 * polls the transport, times pongs and queues everything else in inbox_; PollEvent takes that
 * queue apart entry by entry, and Apply and ApplyMessage turn the entries into changes of the held
 * room, members and objects plus events. Property, object and join requests change local state
 * after their send was accepted. Further doors, redirects and rejoins share the same states, told
 * apart by nextDoor_, redirect_ and rejoining_. Service has to be called regularly, since timeouts
 * and retries are checked there.
 */
#include "services/room/RoomConnection.h"

#include <algorithm>
#include <cmath>

#include "services/room/RedirectPolicy.h"

namespace quillet::room {

using msg::MessageType;

std::string_view ClientStateName(ClientState state) {
    switch (state) {
        case ClientState::Disconnected:
            return "Disconnected";
        case ClientState::Connecting:
            return "Connecting";
        case ClientState::Authenticating:
            return "Authenticating";
        case ClientState::ConnectedToMaster:
            return "ConnectedToMaster";
        case ClientState::Joining:
            return "Joining";
        case ClientState::Joined:
            return "Joined";
    }
    // Reached just for a value outside the enum. The switch has no default, so compilers that
    // check enum switches can point out a state added later without a name.
    return "Unknown";
}

// reader_ is built from the member limits_, so limits_ has to stay declared ahead of reader_ in
// the class: members are initialised in declaration order, whatever order this list has.
RoomConnection::RoomConnection(std::unique_ptr<ClientTransport> transport, WireLimits limits)
    : transport_(std::move(transport)), limits_(limits), reader_(limits_, limits_.maxEventBytes) {}

// False covers a message that could not be encoded within the limits, one above maxRequestBytes,
// and a transport that did not accept it. The property, object and join requests test this before
// they touch local state, so a request that never left has no local effect. Each message encoded
// here overwrites out_.
template <typename M>
bool RoomConnection::Send(const M& message, Channel channel) {
    if (!EncodeMessage(message, out_, limits_)) return false;
    if (out_.size() > limits_.maxRequestBytes) return false;
    return transport_->Send(channel, out_.span());
}

// ---- connection -------------------------------------------------------------------------------

ErrorCode RoomConnection::Connect(const ConnectSettings& settings, double now) {
    // Ok means that a door's address was accepted, not that the server answered: the outcome
    // arrives later from PollEvent as a ConnectedEvent or a DisconnectedEvent. On InvalidRequest
    // no event follows and the stored settings stay as they were.
    if (state_ != ClientState::Disconnected) return ErrorCode::InvalidRequest;
    if (settings.appId.empty() || settings.gameVersion.empty() ||
        settings.appId.size() > msg::kNameBytes || settings.gameVersion.size() > msg::kNameBytes ||
        settings.nickname.size() > msg::kNameBytes) {
        return ErrorCode::InvalidRequest;
    }
    // A door whose address cannot be used (a name that does not resolve, say) gives way to the
    // next one at once.
    size_t door = 0;
    // Index 0 is serverAddress and index i is otherDoors[i - 1]. With two other doors the indices
    // run from 0 to 2, and the loop gives up when door reaches 3.
    const auto address = [&](size_t i) -> const std::string& {
        return i == 0 ? settings.serverAddress : settings.otherDoors[i - 1];
    };
    while (!transport_->Connect(address(door))) {
        if (++door > settings.otherDoors.size()) return ErrorCode::InvalidRequest;
    }
    settings_ = settings;
    // The same number now serves as an index into otherDoors for the door after this one. If
    // serverAddress was refused and otherDoors[0] accepted, door is 1 and TryNextDoor goes on with
    // otherDoors[1].
    nextDoor_ = door;
    redirect_ = Redirect::None;
    lastNow_ = now;
    inbox_.clear();
    StartConnecting(address(door), now);
    return ErrorCode::Ok;
}

// Resets what belongs to a single door. connectStartedAt_ starts the timeout that covers both
// Connecting and Authenticating, so it is not renewed when Hello goes out. hostAddress_ is needed
// later: a redirect is judged against it and a rejoin dials it.
void RoomConnection::StartConnecting(const std::string& door, double now) {
    hostAddress_ = door;
    state_ = ClientState::Connecting;
    connectStartedAt_ = now;
    clock_.Reset();
    measuring_ = false;
    connectPongs_ = 0;
    playersOnline_ = 0;
    region_.clear();
    noticeCause_ = DisconnectCause::None;
    noticeMessage_.clear();
}

// True means that another door is being tried and the caller must return without finishing the
// connection. This works just on the way in, not while rejoining, during a redirect or past
// Authenticating. The accepted causes concern one server that is unreachable, stopping or full; a
// protocol error, for one, does not lead to another door.
bool RoomConnection::TryNextDoor(DisconnectCause cause) {
    const bool doorRefused = cause == DisconnectCause::ConnectFailed ||
                             cause == DisconnectCause::ServerShutdown ||
                             cause == DisconnectCause::MaxCcuReached;
    if (!doorRefused || rejoining_ || redirect_ != Redirect::None ||
        (state_ != ClientState::Connecting && state_ != ClientState::Authenticating) ||
        nextDoor_ >= settings_.otherDoors.size()) {
        return false;
    }
    // The old link is gone from here on, even if no further door can be dialled. Addresses the
    // transport refuses are skipped, and nextDoor_ moves on with each try, so no entry of the list
    // is dialled twice for one Connect.
    transport_->Disconnect();
    inbox_.clear();
    while (nextDoor_ < settings_.otherDoors.size()) {
        const std::string& door = settings_.otherDoors[nextDoor_++];
        if (!transport_->Connect(door)) continue;
        StartConnecting(door, lastNow_);  // nothing of the door that failed carries over
        return true;
    }
    return false;
}

void RoomConnection::Disconnect() {
    if (state_ == ClientState::Disconnected && !rejoining_) return;
    if (linked()) Send(msg::LeaveRoom{});  // goes out before the goodbye
    transport_->Disconnect();
    inbox_.clear();
    Finish(DisconnectCause::ClientDisconnect, "disconnected by this client");
}

// Brings the connection to its final end. The guard lets one DisconnectedEvent through: a second
// call finds state_ Disconnected and does nothing. rejoining_ is tested as well because between
// rejoin attempts state_ is Disconnected although the room is still held. The transport is not
// closed here; callers do that first where the link may still be open.
void RoomConnection::Finish(DisconnectCause cause, std::string message) {
    if (state_ == ClientState::Disconnected && !rejoining_) return;
    // Tested before ClearRoom and the state change, and sent first, so the game hears that it left
    // the room before it hears that the connection ended.
    if (inRoom()) Emit(LeftRoomEvent{});
    ClearRoom();
    state_ = ClientState::Disconnected;
    measuring_ = false;
    redirect_ = Redirect::None;
    rejoining_ = false;
    awaitingSnapshot_ = false;
    Emit(DisconnectedEvent{cause, std::move(message)});
}

// Received messages are not applied here but wait in inbox_ for PollEvent. lastNow_ is stored
// first because the handlers that run later from PollEvent, which takes no time argument, use it
// as their clock.
void RoomConnection::Service(double now) {
    lastNow_ = now;
    // Has to come before the Disconnected test: between two attempts a rejoin sits in that state
    // and would otherwise never start the next one.
    if (rejoining_) ServiceRejoin(now);
    if (state_ == ClientState::Disconnected) return;
    bool pingAgain = false;
    transport_->Poll([&](Channel, std::span<const uint8_t> bytes) {
        // Pongs keep the ping and the clock current even while dispatch is paused, timed as they
        // arrive rather than when the game gets to them.
        if (MessageReader::PeekType(bytes) == static_cast<int32_t>(MessageType::Pong)) {
            WireError error;
            msg::Pong pong;
            // A pong that cannot be read falls through to inbox_, where Apply meets the same error
            // again and ends the connection in order with the other messages.
            if (reader_.Parse(bytes, error) && reader_.Read(pong, error)) {
                clock_.AddSample(pong.clientTime, pong.serverTime, now);
                playersOnline_ = pong.playersOnline;
                // SendRejoin stored the time it put into its ping, so equality picks out the
                // answer to that one ping. The marker goes in behind the snapshot messages already
                // queued, and PollEvent reaches it after applying them.
                if (snapshotPing_ >= 0 && pong.clientTime == snapshotPing_) {
                    // Answered after the rejoin's snapshot, on the same ordered channel.
                    snapshotPing_ = -1;
                    inbox_.push_back(Incoming{false, false, true, {}});
                } else if (measuring_ && ++connectPongs_ >= kConnectRoundTrips) {
                    measuring_ = false;
                    inbox_.push_back(Incoming{false, true, false, {}});
                } else if (measuring_) {
                    pingAgain = true;
                }
                return;
            }
        }
        // The bytes are copied because PollEvent reads them after this callback has returned,
        // possibly many frames later if dispatch is paused.
        inbox_.push_back(Incoming{false, false, false, {bytes.begin(), bytes.end()}});
    });
    // The close is queued like a message, so whatever arrived before it is applied first, a
    // Disconnect notice included. Testing the last entry keeps a paused game from collecting one
    // close marker per Service call.
    if (transport_->state() == TransportState::Disconnected &&
        (inbox_.empty() || !inbox_.back().closed)) {
        inbox_.push_back(Incoming{true, false, false, {}});
        return;
    }
    // Sent once after Poll has returned, not from inside its callback.
    if (pingAgain) {
        lastPingAt_ = now;
        Send(msg::Ping{now});
    }
    // Leaving Connecting here is what keeps Hello to one per link. On this path the Welcome that
    // answers it is accepted just in Authenticating.
    if (state_ == ClientState::Connecting && transport_->state() == TransportState::Connected) {
        state_ = ClientState::Authenticating;
        Send(msg::Hello{kProtocolVersion, settings_.appId, settings_.gameVersion,
                        settings_.nickname, now});
    }
    // state_ stays Joining throughout a redirect, so the second handshake is tracked in redirect_:
    // Connecting until the link stands, Welcoming until the Welcome arrives, then None.
    if (redirect_ == Redirect::Connecting && transport_->state() == TransportState::Connected) {
        redirect_ = Redirect::Welcoming;
        Send(msg::Hello{kProtocolVersion, settings_.appId, settings_.gameVersion,
                        settings_.nickname, now});
    }
    // A redirect has its own start time because the test further down covers just Connecting and
    // Authenticating. The link to the first server is already closed by now, so silence from the
    // new one ends the whole connection.
    if (redirect_ != Redirect::None && now - redirectStartedAt_ > settings_.connectTimeout) {
        transport_->Disconnect();
        inbox_.clear();
        redirect_ = Redirect::None;
        Finish(DisconnectCause::ConnectFailed, "the server holding the room did not answer");
        return;
    }
    // A rejoin has a separate limit per attempt, and running out of it costs that attempt, not the
    // place in the room. On a first connection the same timeout leads to the next door, or to the
    // end if there is none.
    const double timeout = rejoining_ ? settings_.rejoinAttemptTimeout : settings_.connectTimeout;
    if ((state_ == ClientState::Connecting || state_ == ClientState::Authenticating) &&
        now - connectStartedAt_ > timeout) {
        if (rejoining_) {
            RejoinAttemptFailed();
            return;
        }
        if (TryNextDoor(DisconnectCause::ConnectFailed)) return;
        transport_->Disconnect();
        inbox_.clear();
        Finish(DisconnectCause::ConnectFailed, "the server did not answer in time");
        return;
    }
    // Held back during a redirect, where the new server has to get Hello before anything else.
    if (connected() && redirect_ == Redirect::None && now - lastPingAt_ >= settings_.pingInterval) {
        lastPingAt_ = now;
        Send(msg::Ping{now});
    }
    transport_->Flush();
}

// The estimate is in seconds and is rounded, not cut: 0.0456 becomes 46.
int32_t RoomConnection::pingMs() const {
    return static_cast<int32_t>(std::lround(clock_.roundTrip() * 1000.0));
}

// ---- events -----------------------------------------------------------------------------------

std::optional<RoomEvent> RoomConnection::PollEvent() {
    // Queued events are handed out before the next entry is applied, so a caller that looks at the
    // room while handling an event does not see the effects of later messages. Entries that cause
    // no event are passed over within the same call. Pausing stops both queues but not Service,
    // which goes on filling inbox_.
    for (;;) {
        if (paused_) return std::nullopt;
        if (!events_.empty()) {
            RoomEvent event = std::move(events_.front());
            events_.pop_front();
            return event;
        }
        if (inbox_.empty()) return std::nullopt;
        Incoming incoming = std::move(inbox_.front());
        inbox_.pop_front();
        Apply(incoming);
    }
}

void RoomConnection::Apply(const Incoming& incoming) {
    if (state_ == ClientState::Disconnected) return;
    // The measured entry completes the sign-in. A first connection reports ConnectedEvent; a
    // rejoin reports nothing yet and asks for its old place instead.
    if (incoming.measured) {
        if (state_ != ClientState::Authenticating) return;
        state_ = ClientState::ConnectedToMaster;
        lastPingAt_ = lastNow_;
        if (rejoining_) {
            SendRejoin();
            return;
        }
        Emit(ConnectedEvent{});
        return;
    }
    if (incoming.snapshotEnd) {
        FinishRejoinSnapshot();
        return;
    }
    // The order of the branches below decides how a lost link ends. A notice from the server rules
    // out a rejoin, since the server ended the link itself. Without one, a loss during a rejoin
    // costs that attempt, a loss in a room starts a rejoin if the server gave both a time and a
    // token, a loss on the way in tries the next door, and anything else finishes as
    // ConnectionLost.
    if (incoming.closed) {
        // A server that lets a member go at once as full says so only in the transport's
        // goodbye: the game shows the server full, and a rejoin would find no place.
        if (noticeCause_ == DisconnectCause::None &&
            transport_->closeCause() == DisconnectCause::MaxCcuReached) {
            noticeCause_ = DisconnectCause::MaxCcuReached;
            noticeMessage_ = "the server is full";
            Emit(CcuLimitEvent{});
        }
        if (rejoining_ && noticeCause_ == DisconnectCause::None) {
            RejoinAttemptFailed();
        } else if (state_ == ClientState::Joined && rejoinSeconds_ > 0 && !rejoinToken_.empty() &&
                   noticeCause_ == DisconnectCause::None) {
            BeginRejoin();
        } else if (noticeCause_ != DisconnectCause::None) {
            // TryNextDoor declines while rejoining_ is set, so a notice received during a rejoin
            // ends it for good.
            if (TryNextDoor(noticeCause_)) return;
            Finish(noticeCause_, noticeMessage_);
        } else if (state_ == ClientState::Connecting || state_ == ClientState::Authenticating) {
            if (TryNextDoor(DisconnectCause::ConnectFailed)) return;
            Finish(DisconnectCause::ConnectFailed, "the server could not be reached");
        } else {
            Finish(DisconnectCause::ConnectionLost, "the connection was lost");
        }
        return;
    }
    WireError error;
    // Parse leaves the message in reader_, from which ApplyMessage then reads its fields.
    if (!reader_.Parse(incoming.bytes, error)) {
        ProtocolFailure(error);
        return;
    }
    ApplyMessage();
}

// Gives up the link at the first message that cannot be read. No rejoin follows, as Finish also
// clears rejoining_ and the room. The result is false so that the read helper in ApplyMessage can
// fail in a single expression.
bool RoomConnection::ProtocolFailure(const WireError& error) {
    transport_->Disconnect();
    inbox_.clear();
    Finish(DisconnectCause::ProtocolError, "the server sent a bad message: " + error.Describe());
    return false;
}

void RoomConnection::ApplyMessage() {
    WireError error;
    // The cases read their message before they look at the room state. A malformed message
    // therefore ends the connection even outside a room, while a well-formed room message that
    // arrives outside a room is dropped.
    auto read = [&](auto& message) {
        return reader_.Read(message, error) || ProtocolFailure(error);
    };
    const bool joined = state_ == ClientState::Joined;
    switch (static_cast<MessageType>(reader_.type())) {
        case MessageType::Welcome: {
            msg::Welcome welcome;
            if (!read(welcome)) return;
            // Has to be tested before the Authenticating check, which a redirected client in
            // Joining would fail. Round trips are not measured here; the pending request goes out
            // again straight away.
            if (redirect_ == Redirect::Welcoming) {
                // The server holding the room: its clock is the room's from here on.
                clock_.Reset();
                clock_.AddSample(welcome.clientTime, welcome.serverTime, lastNow_);
                playersOnline_ = welcome.playersOnline;
                region_ = welcome.region;
                redirect_ = Redirect::None;
                lastPingAt_ = lastNow_;
                Send(msg::Ping{lastNow_});
                RepeatRequestAfterRedirect();
                return;
            }
            if (state_ != ClientState::Authenticating) return;
            if (measuring_) return;  // a second welcome
            clock_.AddSample(welcome.clientTime, welcome.serverTime, lastNow_);
            playersOnline_ = welcome.playersOnline;
            region_ = welcome.region;
            // The welcome's round trip may hold the transport's first resends; a few pings back
            // to back give the link's real round trip before anyone reads it.
            measuring_ = true;
            connectPongs_ = 0;
            lastPingAt_ = lastNow_;
            Send(msg::Ping{lastNow_});
            return;
        }
        case MessageType::Disconnect: {
            msg::Disconnect notice;
            if (!read(notice)) return;
            // The cause is just noted here. The close that follows is handled in Apply, which then
            // finishes with this cause and message.
            noticeCause_ = notice.cause;
            noticeMessage_ = notice.message;
            // A door that is stopping or full while this client comes in: the next one, unseen.
            if (TryNextDoor(notice.cause)) return;
            if (notice.cause == DisconnectCause::MaxCcuReached) Emit(CcuLimitEvent{});
            return;
        }
        case MessageType::Pong: {
            msg::Pong pong;
            if (!read(pong)) return;
            clock_.AddSample(pong.clientTime, pong.serverTime, lastNow_);
            return;
        }
        case MessageType::JoinResult: {
            msg::JoinResult result;
            if (!read(result)) return;
            ApplyJoinResult(result);
            return;
        }
        case MessageType::Redirect: {
            msg::Redirect redirect;
            if (!read(redirect)) return;
            FollowRedirect(redirect);
            return;
        }
        case MessageType::MemberJoined: {
            msg::MemberJoined m;
            if (!read(m) || !joined || m.member.id == localMember_) return;
            MemberState& member = members_[m.member.id];
            member = MemberState{m.member.id, m.member.nickname, m.member.props};
            Emit(MemberJoinedEvent{m.member.id});
            // Properties brought along on joining are reported with the member itself as sender,
            // whereas the sender 0 in ApplyJoinResult names no member.
            if (!member.props.empty()) {
                Emit(MemberPropertiesChangedEvent{m.member.id, m.member.id, member.props});
            }
            return;
        }
        case MessageType::MemberLeft: {
            msg::MemberLeft m;
            // Only leaving removes the local member; a server saying otherwise is ignored.
            if (!read(m) || !joined || m.member == localMember_) return;
            // erase returns 0 for an unknown id, so a repeated notice causes no second
            // MemberLeftEvent. The objects go after that event, so the game learns of the
            // departure before its objects vanish.
            if (members_.erase(m.member) == 0) return;
            Emit(MemberLeftEvent{m.member});
            RemoveObjectsOf(m.member);
            return;
        }
        case MessageType::MemberInactive: {
            msg::MemberInactive m;
            if (!read(m) || !joined || m.member == localMember_) return;
            auto it = members_.find(m.member);
            // An inactive member keeps its entry, properties and objects, ready for MemberActive
            // to switch the flag back. A repeated notice causes no event.
            if (it == members_.end() || !it->second.active) return;
            it->second.active = false;
            Emit(MemberInactiveEvent{m.member});
            return;
        }
        case MessageType::MemberActive: {
            msg::MemberActive m;
            if (!read(m) || !joined || m.member == localMember_) return;
            auto it = members_.find(m.member);
            if (it == members_.end() || it->second.active) return;
            it->second.active = true;
            Emit(MemberActiveEvent{m.member});
            return;
        }
        case MessageType::MasterChanged: {
            msg::MasterChanged m;
            if (!read(m) || !joined) return;
            room_.master = m.master;
            Emit(MasterSwitchedEvent{m.master});
            return;
        }
        case MessageType::PropertiesChanged: {
            msg::PropertiesChanged m;
            if (!read(m) || !joined) return;
            // Target 0 stands for the room; it cannot clash with the local member, whose id must
            // be at least 1 in a join result. Merge has to run before the table is moved into the
            // event, which carries the keys of this update and not the full table.
            if (m.target == 0) {
                room_.props.Merge(m.props);
                Emit(RoomPropertiesChangedEvent{m.sender, std::move(m.props)});
            } else if (auto it = members_.find(m.target); it != members_.end()) {
                it->second.props.Merge(m.props);
                Emit(MemberPropertiesChangedEvent{m.target, m.sender, std::move(m.props)});
            }
            return;
        }
        case MessageType::PropertiesReset: {
            msg::PropertiesReset m;
            if (!read(m) || !joined) return;
            ApplyReset(m.target, std::move(m.props));
            return;
        }
        case MessageType::RoomOpenChanged: {
            msg::RoomOpenChanged m;
            if (!read(m) || !joined) return;
            room_.open = m.open;
            Emit(RoomOpenChangedEvent{m.open});
            return;
        }
        case MessageType::RoomVisibleChanged: {
            msg::RoomVisibleChanged m;
            // Unlike the open flag, an unchanged value is not reported.
            if (!read(m) || !joined || room_.visible == m.visible) return;
            room_.visible = m.visible;
            Emit(RoomVisibleChangedEvent{m.visible});
            return;
        }
        case MessageType::Instantiated: {
            msg::Instantiated m;
            if (!read(m) || !joined) return;
            NetObjectInfo object{m.viewId,   m.owner, m.resource, m.position,
                                 m.rotation, m.group, {},         0};
            // Decoded before anything is stored, so a bad array leaves no half-filled object
            // behind.
            if (!DecodeValueArray(m.data, object.data, limits_, error)) {
                ProtocolFailure(error);
                return;
            }
            // Has to come before the duplicate test. After a rejoin the snapshot names objects
            // that are already held here, and FinishRejoinSnapshot destroys those missing from
            // this list.
            if (awaitingSnapshot_) snapshotObjects_.push_back(m.viewId);
            if (objects_.count(m.viewId) != 0) return;
            // Numbers the objects in the sequence in which they became known here, so that a group
            // of them can later be destroyed in that sequence.
            object.order = nextObjectOrder_++;
            objects_[m.viewId] = object;
            Emit(ObjectInstantiatedEvent{std::move(object)});
            return;
        }
        case MessageType::Destroyed: {
            msg::Destroyed m;
            if (!read(m) || !joined) return;
            auto it = objects_.find(m.viewId);
            if (it == objects_.end()) return;
            // Read before the erase, which invalidates the iterator.
            const int32_t owner = it->second.owner;
            objects_.erase(it);
            Emit(ObjectDestroyedEvent{m.viewId, owner});
            return;
        }
        case MessageType::CallEvent: {
            msg::CallEvent m;
            if (!read(m) || !joined) return;
            RemoteCallEvent call{m.sender, m.viewId, std::string(m.method), {}};
            if (!DecodeValueArray(m.args, call.args, limits_, error)) {
                ProtocolFailure(error);
                return;
            }
            Emit(std::move(call));
            return;
        }
        case MessageType::TransformEvent: {
            msg::TransformEvent m;
            if (!read(m) || !joined) return;
            TransformUpdateEvent update{m.sender, m.viewId, {}};
            if (!DecodeTransformState(m.state, update.state, error)) {
                ProtocolFailure(error);
                return;
            }
            Emit(update);
            return;
        }
        case MessageType::Error: {
            msg::Error m;
            if (!read(m)) return;
            // A code this client does not know is reported as InvalidRequest instead of being cast
            // to an enum value that does not exist.
            const ErrorCode code = IsKnownErrorCode(m.code) ? static_cast<ErrorCode>(m.code)
                                                            : ErrorCode::InvalidRequest;
            Emit(ErrorEvent{code, static_cast<MessageType>(m.request), m.subject, m.message});
            // A refused instantiation: the creator's copy goes, as nobody else has one.
            if (joined && m.request == static_cast<int32_t>(MessageType::Instantiate)) {
                auto it = objects_.find(m.subject);
                if (it != objects_.end() && it->second.owner == localMember_) {
                    objects_.erase(it);
                    Emit(ObjectDestroyedEvent{m.subject, localMember_});
                }
            }
            return;
        }
        // An unknown type ends the connection just like a damaged message, so every message type
        // the server sends to a client needs a case above.
        default:
            ProtocolFailure(
                {WireErrorCode::UnknownMessage, std::string(msg::MessageTypeName(reader_.type()))});
            return;
    }
}

void RoomConnection::FollowRedirect(msg::Redirect& redirect) {
    // The link is swapped while state_ stays Joining, so for the game this is still one pending
    // request. Service then greets the new server, and its Welcome leads to
    // RepeatRequestAfterRedirect.
    if (state_ != ClientState::Joining || redirect_ != Redirect::None) return;
    // One redirect per request, and never from a public door into a private network.
    if (redirected_ || redirect.roomName.empty() ||
        !RedirectPolicy::Allowed(hostAddress_, redirect.address)) {
        // A refused redirect costs the request, not the connection: the link to the present server
        // was not touched and the game can ask for another room.
        state_ = ClientState::ConnectedToMaster;
        Emit(JoinFailedEvent{requestKind_, ErrorCode::InvalidRequest,
                             "the server sent this client to a server it may not go to"});
        return;
    }
    // Stays set until the next StartRequest, which is what limits a request to one redirect.
    // redirect_ could not do this, as it returns to None with the Welcome.
    redirected_ = true;
    redirectRoom_ = redirect.roomName;
    redirectSeat_ = redirect.seat;
    transport_->Disconnect();
    // Whatever the old server sent after its redirect is dropped, so it cannot be taken for an
    // answer from the new one.
    inbox_.clear();
    if (!transport_->Connect(redirect.address)) {
        Finish(DisconnectCause::ConnectFailed, "the server holding the room cannot be reached");
        return;
    }
    hostAddress_ = redirect.address;
    redirect_ = Redirect::Connecting;
    redirectStartedAt_ = lastNow_;
}

// A create stays a create, with the redirect's room name and seat in place of the game's own name.
// A random join and a join by name both become a join by the redirect's room name, so the filter
// and mode of a random join are not sent again.
void RoomConnection::RepeatRequestAfterRedirect() {
    bool sent = false;
    if (requestKind_ == JoinKind::Create) {
        const CreateRoomOptions& o = requestCreate_;
        sent = Send(msg::CreateRoom{redirectRoom_, o.lobby, o.lobbyKind, o.maxPlayers, o.open,
                                    o.roomProps, o.lobbyKeys, o.playerProps, o.rejoinSeconds,
                                    redirectSeat_, o.visible});
    } else {
        sent = Send(msg::JoinRoom{redirectRoom_, requestProps_, redirectSeat_});
    }
    if (!sent) {
        state_ = ClientState::ConnectedToMaster;
        Emit(
            JoinFailedEvent{requestKind_, ErrorCode::InvalidRequest, "the join could not be sent"});
    }
}

// Called after the request was sent. The kind is kept for the repeat after a redirect and for the
// reports to the game, and clearing redirected_ gives the new request its own redirect.
void RoomConnection::StartRequest(JoinKind kind) {
    requestKind_ = kind;
    redirected_ = false;
    state_ = ClientState::Joining;
}

void RoomConnection::ApplyJoinResult(msg::JoinResult& result) {
    if (state_ != ClientState::Joining) return;  // answers a request that was given up
    // A rejoin compares the answer with the room it still holds instead of building a new one,
    // hence the separate path. Answers of another kind are ignored meanwhile.
    if (rejoining_) {
        if (result.kind == JoinKind::Rejoin) ApplyRejoinResult(result);
        return;
    }
    if (redirected_) result.kind = requestKind_;  // the game asked for this, not a join by name
    const ErrorCode code = IsKnownErrorCode(result.code) ? static_cast<ErrorCode>(result.code)
                                                         : ErrorCode::InvalidRequest;
    if (code != ErrorCode::Ok) {
        state_ = ClientState::ConnectedToMaster;
        Emit(JoinFailedEvent{result.kind, code, result.message});
        return;
    }
    if (result.localMember < 1) {
        ProtocolFailure({WireErrorCode::OutOfRange, "a join result without a member id"});
        return;
    }
    // Starts from an empty room, so members and objects of an earlier one cannot mix with the new
    // ones and view ids count from the first offset again.
    ClearRoom();
    // A creator knows whether it hid its room; a joiner reads it as shown to join-random
    // unless a notice follows the answer.
    const bool visible = result.kind == JoinKind::Create ? requestCreate_.visible : true;
    room_ = RoomState{result.roomName,  result.maxPlayers, result.open, result.lobbyKeys,
                      result.roomProps, result.master,     visible};
    localMember_ = result.localMember;
    rejoinSeconds_ = result.rejoinSeconds;
    rejoinToken_ = result.rejoinToken;
    for (auto& record : result.members) {
        members_[record.id] = MemberState{record.id, record.nickname, record.props};
    }
    // The local member is entered even if the server's list leaves it out, so that FindMember and
    // SetMemberProperties find it right after joining.
    if (members_.count(localMember_) == 0) {
        members_[localMember_] = MemberState{localMember_, settings_.nickname, {}};
    }
    state_ = ClientState::Joined;
    Emit(JoinedRoomEvent{result.kind});
    // The first reports: everything already there arrives as changes.
    if (!room_.props.empty()) Emit(RoomPropertiesChangedEvent{0, room_.props});
    for (const auto& [id, member] : members_) {
        if (!member.props.empty()) Emit(MemberPropertiesChangedEvent{id, 0, member.props});
    }
}

// Replaces a whole table with the server's, so keys the server lacks disappear here too. The
// difference has to be worked out before the old table is overwritten. Equal tables and an unknown
// member cause no event.
void RoomConnection::ApplyReset(int32_t target, PropertyTable props) {
    PropertyTable* table = nullptr;
    if (target == 0) {
        table = &room_.props;
    } else if (auto it = members_.find(target); it != members_.end()) {
        table = &it->second.props;
    }
    if (!table) return;
    PropertyTable changed = Differences(*table, props);
    *table = std::move(props);
    if (changed.empty()) return;
    if (target == 0) {
        Emit(RoomPropertiesChangedEvent{0, std::move(changed)});
    } else {
        Emit(MemberPropertiesChangedEvent{target, 0, std::move(changed)});
    }
}

// Lists what has to change to turn held into server, with an empty Value for each key the server
// no longer has. For example, held {a: 1, b: 2} and server {b: 3, c: 4} give {b: 3, c: 4, a:
// empty}. Equal tables give an empty result, which callers take as nothing to report.
PropertyTable RoomConnection::Differences(const PropertyTable& held, const PropertyTable& server) {
    PropertyTable changed;
    for (const auto& [key, value] : server) {
        const Value* mine = held.Find(key);
        if (!mine || !(*mine == value)) changed.Set(key, value);
    }
    for (const auto& [key, value] : held) {
        if (!server.Contains(key)) changed.Set(key, Value());
    }
    return changed;
}

// ---- taking a place back ----------------------------------------------------------------------

void RoomConnection::BeginRejoin() {
    // Members, objects and room properties are kept, so the game can go on with them while the
    // link is down. Disconnected together with rejoining_ means waiting between attempts, the pair
    // that ServiceRejoin looks for. The deadline is set once here and failed attempts do not
    // extend it.
    rejoining_ = true;
    rejoinDeadline_ = lastNow_ + rejoinSeconds_;
    rejoinAttempts_ = 0;
    retryDelay_ = settings_.rejoinRetryDelay;
    awaitingSnapshot_ = false;
    snapshotPing_ = -1;
    state_ = ClientState::Disconnected;
    measuring_ = false;
    inbox_.clear();
    Emit(RejoiningEvent{});
    // The server hands the master role to the lowest active member at once; this side does
    // the same, so nothing here goes on acting as the master while cut off.
    if (room_.master == localMember_) {
        room_.master = 0;
        // With members 1, 2 and 3, where 1 is this client and 2 is inactive, 3 becomes master. If
        // nobody else is active the master stays 0 and no event is sent.
        for (const auto& [id, member] : members_) {
            if (id != localMember_ && member.active) {
                room_.master = id;
                break;
            }
        }
        if (room_.master != 0) Emit(MasterSwitchedEvent{room_.master});
    }
    StartRejoinAttempt(lastNow_);
}

// The wait counts from the start of an attempt and doubles up to the maximum. With a delay of 1
// and a maximum of 5, the following attempts are due after 1, 2, 4, 5 and 5 seconds.
void RoomConnection::StartRejoinAttempt(double now) {
    ++rejoinAttempts_;
    nextAttemptAt_ = now + retryDelay_;
    retryDelay_ = std::min(retryDelay_ * 2, settings_.rejoinRetryMaxDelay);
    // The server that holds the room, which after a redirect is not the one first dialled.
    if (!transport_->Connect(hostAddress_)) return;  // the next attempt tries again
    // From here an attempt runs through the same states as a first connection, until Apply sees
    // rejoining_ once the round trips are measured.
    state_ = ClientState::Connecting;
    connectStartedAt_ = now;
    measuring_ = false;
    connectPongs_ = 0;
    // A cause left over from an earlier link would make the next close end the rejoin instead of
    // costing one attempt.
    noticeCause_ = DisconnectCause::None;
    noticeMessage_.clear();
}

// Ends the attempt but not the rejoin: rejoining_ and the deadline are untouched, and
// ServiceRejoin starts the next attempt when it is due. If an attempt began at 10 with a delay of
// 1 and failed at 15, its successor was due at 11 and is moved to 15, so the next Service call
// starts it.
void RoomConnection::RejoinAttemptFailed() {
    transport_->Disconnect();
    inbox_.clear();
    state_ = ClientState::Disconnected;
    measuring_ = false;
    snapshotPing_ = -1;
    nextAttemptAt_ = std::max(nextAttemptAt_, lastNow_);
}

void RoomConnection::ServiceRejoin(double now) {
    // The deadline also cuts off an attempt that is under way, even one that is just waiting for
    // the server's answer.
    if (now >= rejoinDeadline_) {
        transport_->Disconnect();
        inbox_.clear();
        Finish(DisconnectCause::ConnectionLost,
               "the connection was lost and could not be restored in time");
        return;
    }
    if (state_ == ClientState::Disconnected && now >= nextAttemptAt_) StartRejoinAttempt(now);
}

void RoomConnection::SendRejoin() {
    // The room name, member id and token together claim the old place, which is why none of them
    // may be cleared while a rejoin runs.
    if (!Send(msg::Rejoin{room_.name, localMember_, rejoinToken_})) {
        RejoinAttemptFailed();
        return;
    }
    // Its answer follows the snapshot on the same ordered channel and so marks its end.
    snapshotPing_ = lastNow_;
    lastPingAt_ = lastNow_;
    Send(msg::Ping{lastNow_});
    state_ = ClientState::Joining;
}

void RoomConnection::ApplyRejoinResult(msg::JoinResult& result) {
    const ErrorCode code = IsKnownErrorCode(result.code) ? static_cast<ErrorCode>(result.code)
                                                         : ErrorCode::InvalidRequest;
    // A refusal is final and is not tried again before the deadline. An answer for another member
    // id or room counts as a refusal, because the objects and members held here belong to the old
    // place.
    if (code != ErrorCode::Ok || result.localMember != localMember_ ||
        result.roomName != room_.name) {
        transport_->Disconnect();
        inbox_.clear();
        Finish(DisconnectCause::ConnectionLost,
               "the connection was lost and the room no longer keeps this place");
        return;
    }
    state_ = ClientState::Joined;
    rejoining_ = false;
    // From here until the snapshot's end marker is applied, ApplyMessage collects the view ids of
    // Instantiated messages.
    awaitingSnapshot_ = true;
    snapshotObjects_.clear();
    rejoinSeconds_ = result.rejoinSeconds;
    rejoinToken_ = result.rejoinToken;
    // The snapshot is a fresh join's: what changed meanwhile is told as ordinary changes.
    if (PropertyTable changed = Differences(room_.props, result.roomProps); !changed.empty()) {
        room_.props = std::move(result.roomProps);
        Emit(RoomPropertiesChangedEvent{0, std::move(changed)});
    }
    room_.maxPlayers = result.maxPlayers;
    room_.lobbyKeys = result.lobbyKeys;
    if (room_.open != result.open) {
        room_.open = result.open;
        Emit(RoomOpenChangedEvent{result.open});
    }
    // A room hidden meanwhile is told by the notice that follows the answer; one shown
    // meanwhile sends none.
    if (!room_.visible) {
        room_.visible = true;
        Emit(RoomVisibleChangedEvent{true});
    }
    // Indexes the server's records by id. The pointers lead into result.members, which must not
    // grow or shrink while this map is in use.
    std::map<int32_t, msg::MemberRecord*> now;
    for (auto& record : result.members) now[record.id] = &record;
    // Collected first and removed afterwards, because erasing from members_ inside the loop over
    // it would invalidate the loop's iterator.
    std::vector<int32_t> gone;
    for (const auto& [id, member] : members_) {
        if (id != localMember_ && now.count(id) == 0) gone.push_back(id);
    }
    for (int32_t id : gone) {
        members_.erase(id);
        Emit(MemberLeftEvent{id});
        RemoveObjectsOf(id);
    }
    // A newcomer is announced as in the MemberJoined case, with itself as the sender of its
    // properties. For a member held from before, just the difference is reported, with sender 0.
    for (auto& [id, record] : now) {
        auto it = members_.find(id);
        if (it == members_.end()) {
            members_[id] = MemberState{id, record->nickname, record->props};
            Emit(MemberJoinedEvent{id});
            if (!record->props.empty()) Emit(MemberPropertiesChangedEvent{id, id, record->props});
            continue;
        }
        PropertyTable changed = Differences(it->second.props, record->props);
        it->second.props = std::move(record->props);
        if (!changed.empty()) Emit(MemberPropertiesChangedEvent{id, 0, std::move(changed)});
    }
    // Comes last, so a new master who joined meanwhile is already in members_ when the event goes
    // out. It also corrects the master that BeginRejoin picked on its own, if the server chose
    // another.
    if (room_.master != result.master) {
        room_.master = result.master;
        Emit(MasterSwitchedEvent{result.master});
    }
}

void RoomConnection::FinishRejoinSnapshot() {
    // Destroys the objects that went away during the cut. If 1001, 1002 and 2001 were held and the
    // snapshot named 1001 and 2001, then 1002 goes. Objects new to this client were added while
    // the snapshot was applied, so RejoinedEvent comes after both kinds of change.
    if (!awaitingSnapshot_) return;
    awaitingSnapshot_ = false;
    // The list was filled in order of arrival, and binary_search needs it sorted.
    std::sort(snapshotObjects_.begin(), snapshotObjects_.end());
    std::vector<std::pair<uint64_t, int32_t>> gone;
    for (const auto& [viewId, object] : objects_) {
        if (!std::binary_search(snapshotObjects_.begin(), snapshotObjects_.end(), viewId))
            gone.emplace_back(object.order, viewId);
    }
    std::sort(gone.begin(), gone.end());
    for (const auto& [order, viewId] : gone) {
        const int32_t owner = objects_.at(viewId).owner;
        objects_.erase(viewId);
        Emit(ObjectDestroyedEvent{viewId, owner});
    }
    snapshotObjects_.clear();
    Emit(RejoinedEvent{});
}

// Gathers the ids before erasing, as erasing inside the loop over objects_ would invalidate its
// iterator. Sorting by order makes the destroy events follow the sequence in which the objects
// became known, not that of the container.
void RoomConnection::RemoveObjectsOf(int32_t owner) {
    std::vector<std::pair<uint64_t, int32_t>> gone;
    for (const auto& [viewId, object] : objects_) {
        if (object.owner == owner) gone.emplace_back(object.order, viewId);
    }
    std::sort(gone.begin(), gone.end());
    for (const auto& [order, viewId] : gone) {
        objects_.erase(viewId);
        Emit(ObjectDestroyedEvent{viewId, owner});
    }
}

// Sends no events; callers report the departure where one is due. nextObjectOrder_ is left
// running, as its values just have to keep rising.
void RoomConnection::ClearRoom() {
    room_ = RoomState{};
    rejoinSeconds_ = 0;
    rejoinToken_.clear();
    localMember_ = 0;
    members_.clear();
    objects_.clear();
    nextViewOffset_ = 1;
}

// ---- matchmaking ------------------------------------------------------------------------------

ErrorCode RoomConnection::JoinRandom(const JoinRandomOptions& options) {
    // A join still waiting for its answer counts as being in a room, and so does a rejoin, because
    // one place at a time is tracked. A client that has not finished signing in gets
    // InvalidRequest instead.
    if (state_ == ClientState::Joined || state_ == ClientState::Joining || rejoining_) {
        return ErrorCode::AlreadyInRoom;
    }
    if (state_ != ClientState::ConnectedToMaster) return ErrorCode::InvalidRequest;
    msg::JoinRandom request{options.lobby, options.lobbyKind, options.expectedMaxPlayers,
                            options.mode,  options.filter,    options.playerProps};
    // The state moves to Joining after the send, so a failed one leaves the client free to ask
    // again at once. The properties are kept because the repeat after a redirect sends them a
    // second time.
    if (!Send(request)) return ErrorCode::InvalidRequest;
    requestProps_ = options.playerProps;
    StartRequest(JoinKind::Random);
    return ErrorCode::Ok;
}

ErrorCode RoomConnection::CreateRoom(const CreateRoomOptions& options) {
    if (state_ == ClientState::Joined || state_ == ClientState::Joining || rejoining_) {
        return ErrorCode::AlreadyInRoom;
    }
    if (state_ != ClientState::ConnectedToMaster) return ErrorCode::InvalidRequest;
    msg::CreateRoom request{options.name,          options.lobby,
                            options.lobbyKind,     options.maxPlayers,
                            options.open,          options.roomProps,
                            options.lobbyKeys,     options.playerProps,
                            options.rejoinSeconds, {},
                            options.visible};
    if (!Send(request)) return ErrorCode::InvalidRequest;
    // Kept whole, because RepeatRequestAfterRedirect builds the second request from it and
    // ApplyJoinResult takes the room's visibility from it.
    requestCreate_ = options;
    StartRequest(JoinKind::Create);
    return ErrorCode::Ok;
}

ErrorCode RoomConnection::JoinRoom(std::string_view name, const PropertyTable& playerProps) {
    if (state_ == ClientState::Joined || state_ == ClientState::Joining || rejoining_) {
        return ErrorCode::AlreadyInRoom;
    }
    if (state_ != ClientState::ConnectedToMaster) return ErrorCode::InvalidRequest;
    // The empty last field is the seat, which is filled in just when the request is repeated after
    // a redirect.
    if (!Send(msg::JoinRoom{std::string(name), playerProps, {}})) return ErrorCode::InvalidRequest;
    requestProps_ = playerProps;
    StartRequest(JoinKind::ByName);
    return ErrorCode::Ok;
}

ErrorCode RoomConnection::LeaveRoom() {
    if (rejoining_) {
        // Giving the place up while cut off: nothing can reach the server, so the connection
        // ends here and the place runs out on the server.
        Disconnect();
        return ErrorCode::Ok;
    }
    if (state_ != ClientState::Joined && state_ != ClientState::Joining)
        return ErrorCode::NotInRoom;
    // The room ends on this side at once, without waiting for the server. A join given up this way
    // causes no LeftRoomEvent, as the game was never told that it had joined.
    Send(msg::LeaveRoom{});
    const bool wasJoined = state_ == ClientState::Joined;
    ClearRoom();
    state_ = ClientState::ConnectedToMaster;
    if (wasJoined) Emit(LeftRoomEvent{});
    return ErrorCode::Ok;
}

// ---- properties -------------------------------------------------------------------------------

const MemberState* RoomConnection::FindMember(int32_t id) const {
    // The pointer leads into members_, so it must not be kept across calls that can remove members
    // or clear the room, PollEvent among them.
    auto it = members_.find(id);
    return it == members_.end() ? nullptr : &it->second;
}

// The shared gate of both property setters. It checks the key names; the size of the values is
// left to the limits in Send, which the setters report as LimitExceeded.
ErrorCode RoomConnection::CheckUpdate(const PropertyTable& update) {
    if (!linked()) return ErrorCode::NotInRoom;
    if (update.empty()) return ErrorCode::InvalidRequest;
    for (const auto& [key, value] : update) {
        if (key.empty() || key.size() > limits_.maxNameBytes) return ErrorCode::InvalidRequest;
    }
    return ErrorCode::Ok;
}

ErrorCode RoomConnection::SetRoomProperties(const PropertyTable& update) {
    if (ErrorCode code = CheckUpdate(update); code != ErrorCode::Ok) return code;
    // Merged after the send, so a rejected update leaves no trace. The new values can be read at
    // once without waiting for the server, and no event is sent from here.
    if (!Send(msg::SetProperties{0, update})) return ErrorCode::LimitExceeded;
    room_.props.Merge(update);
    return ErrorCode::Ok;
}

ErrorCode RoomConnection::SetMemberProperties(int32_t member, const PropertyTable& update) {
    if (ErrorCode code = CheckUpdate(update); code != ErrorCode::Ok) return code;
    auto it = members_.find(member);
    // Another member than the local one can be named too; this side checks just that the member is
    // in the room.
    if (it == members_.end()) return ErrorCode::InvalidRequest;
    if (!Send(msg::SetProperties{member, update})) return ErrorCode::LimitExceeded;
    it->second.props.Merge(update);
    return ErrorCode::Ok;
}

ErrorCode RoomConnection::SetRoomOpen(bool open) {
    if (!linked()) return ErrorCode::NotInRoom;
    if (!Send(msg::SetRoomOpen{open})) return ErrorCode::InvalidRequest;
    room_.open = open;
    return ErrorCode::Ok;
}

ErrorCode RoomConnection::SetRoomVisible(bool visible) {
    if (!linked()) return ErrorCode::NotInRoom;
    if (!Send(msg::SetRoomVisible{visible})) return ErrorCode::InvalidRequest;
    // Set here already, so a RoomVisibleChanged notice with the same value is dropped as unchanged
    // in ApplyMessage.
    room_.visible = visible;
    return ErrorCode::Ok;
}

// ---- objects ----------------------------------------------------------------------------------

const NetObjectInfo* RoomConnection::FindObject(int32_t viewId) const {
    auto it = objects_.find(viewId);
    return it == objects_.end() ? nullptr : &it->second;
}

int32_t RoomConnection::OwnerOf(int32_t viewId) const {
    // Scene views belong to whoever is master at the moment, so their owner changes along with the
    // master. For other ids, 0 means that the object is not known.
    if (IsSceneViewId(viewId)) return masterId();
    const NetObjectInfo* object = FindObject(viewId);
    return object ? object->owner : 0;
}

// Each member draws from its own block of ids, so clients pick ids without asking the server. If a
// block held 1000, member 2 would use 2001 to 2999 and then start over at 2001; offset 0 is never
// given out. Ids in use are skipped, and 0 means that the whole block is taken. As the offset
// keeps moving, an id freed by a destroy is not handed out again until the block has been gone
// round.
int32_t RoomConnection::NextViewId() {
    const int32_t base = localMember_ * kViewIdsPerMember;
    for (int32_t tries = 1; tries < kViewIdsPerMember; ++tries) {
        const int32_t viewId = base + nextViewOffset_;
        nextViewOffset_ = nextViewOffset_ + 1 < kViewIdsPerMember ? nextViewOffset_ + 1 : 1;
        if (objects_.count(viewId) == 0) return viewId;
    }
    return 0;
}

InstantiateResult RoomConnection::Instantiate(std::string_view resource, Vector3 position,
                                              Quaternion rotation, int32_t group, ValueArray data) {
    if (!linked()) return {ErrorCode::NotInRoom, 0};
    if (resource.empty() || resource.size() > msg::kNameBytes || group < 0 || group > 255) {
        return {ErrorCode::InvalidRequest, 0};
    }
    // The offset has moved on even if a later step fails, which merely skips an id.
    const int32_t viewId = NextViewId();
    if (viewId == 0) return {ErrorCode::LimitExceeded, 0};
    // The request is given a span over payload_, so the buffer has to keep its contents until Send
    // returns. Send encodes into out_, a different buffer.
    EncodeValueArray(data, payload_);
    if (payload_.size() > msg::kPayloadBytes) return {ErrorCode::LimitExceeded, 0};
    msg::Instantiate request{viewId, std::string(resource), position, rotation,
                             group,  payload_.span()};
    if (!Send(request)) return {ErrorCode::LimitExceeded, 0};
    // The creator gets the id as the result, so no ObjectInstantiatedEvent is sent. An
    // Instantiated message with the same id is dropped as a duplicate, and a refusal takes this
    // entry out again in the Error case of ApplyMessage. data is moved away here, so it has to be
    // encoded before.
    objects_[viewId] =
        NetObjectInfo{viewId,   localMember_, std::string(resource), position,
                      rotation, group,        std::move(data),       nextObjectOrder_++};
    return {ErrorCode::Ok, viewId};
}

ErrorCode RoomConnection::Destroy(int32_t viewId) {
    if (!linked()) return ErrorCode::NotInRoom;
    auto it = objects_.find(viewId);
    if (it == objects_.end()) return ErrorCode::UnknownObject;
    // The master may destroy any member's objects, everyone else just their own.
    if (it->second.owner != localMember_ && !isMaster()) return ErrorCode::PermissionDenied;
    if (!Send(msg::Destroy{viewId})) return ErrorCode::InvalidRequest;
    // No event is sent for a destroy made on this side. A Destroyed message with the same id then
    // finds no entry and is ignored.
    objects_.erase(it);
    return ErrorCode::Ok;
}

// ---- calls and transforms ---------------------------------------------------------------------

CallResult RoomConnection::Call(int32_t viewId, std::string_view method, CallTarget target,
                                int32_t targetMember, const ValueArray& args) {
    // Decides who has to run a call and sends it where needed, but does not run it: the second
    // field of the result tells the caller whether to run the method on this machine as well.
    if (!linked()) return {ErrorCode::NotInRoom, false};
    if (method.empty() || method.size() > msg::kMethodBytes)
        return {ErrorCode::InvalidRequest, false};
    // Scene views pass without a lookup in objects_; other views must be known here.
    if (!IsSceneViewId(viewId) && objects_.count(viewId) == 0) {
        return {ErrorCode::UnknownObject, false};
    }
    bool runLocally = false;
    bool send = true;
    // All sends and also runs here, while Others just sends. Master and Member go over the network
    // unless this client is the one meant; then the call runs here and no message is sent.
    switch (target) {
        case CallTarget::All:
            runLocally = true;
            break;
        case CallTarget::Others:
            break;
        case CallTarget::Master:
            if (isMaster()) {
                runLocally = true;
                send = false;
            }
            break;
        case CallTarget::Member:
            if (members_.count(targetMember) == 0) return {ErrorCode::InvalidRequest, false};
            if (targetMember == localMember_) {
                runLocally = true;
                send = false;
            }
            break;
    }
    if (send) {
        EncodeValueArray(args, payload_);
        if (payload_.size() > msg::kPayloadBytes) return {ErrorCode::LimitExceeded, false};
        // targetMember goes out as 0 unless a single member is addressed, whatever the caller
        // passed.
        const msg::Call request{viewId, method, target,
                                target == CallTarget::Member ? targetMember : 0, payload_.span()};
        if (!Send(request)) return {ErrorCode::LimitExceeded, false};
    }
    return {ErrorCode::Ok, runLocally};
}

ErrorCode RoomConnection::SendTransform(int32_t viewId, const TransformState& state) {
    if (!linked()) return ErrorCode::NotInRoom;
    // Ownership is asked through OwnerOf, so the master may send transforms for scene views.
    if (OwnerOf(viewId) != localMember_) return ErrorCode::PermissionDenied;
    EncodeTransformState(state, payload_);
    // Transforms name the unreliable channel: an update that gets lost is made up for by the next
    // one, which carries a newer state.
    if (!Send(msg::Transform{viewId, payload_.span()}, Channel::Unreliable)) {
        return ErrorCode::InvalidRequest;
    }
    return ErrorCode::Ok;
}

}  // namespace quillet::room
