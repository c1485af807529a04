/*
 * Holds one room's members, property tables and live objects, and turns a member's requests into
 * notices for the others. The request handlers check the sender's rights and the limits before
 * they change anything, and a refused request leaves tables and objects as they were. A member
 * enters through Join, may go away and come back through Deactivate and Reactivate, and ends with
 * Leave. memberPeers_ lists just the connected members in id order, and its front is the next
 * master. The sender passed to a handler must be in members_, because several use at(), which
 * throws for an unknown id.
 */
#include "server/room/Room.h"

#include <algorithm>

#include "server/room/LogText.h"
#include "services/room/wire/ValueCodec.h"

namespace quillet::roomd {

using room::ErrorCode;
using room::msg::MessageType;
namespace msg = room::msg;

Room::Room(uint64_t serial, Settings settings, RoomOutbox& outbox, const ServerLimits& limits,
           server::ServerLog& log)
    : serial_(serial),
      settings_(std::move(settings)),
      outbox_(outbox),
      limits_(limits),
      log_(log) {}

// Members who are away are found too; their peer is 0, so check `active` before sending to one.
const RoomMember* Room::FindMember(int32_t id) const {
    auto it = members_.find(id);
    return it == members_.end() ? nullptr : &it->second;
}

// A property that is missing, is not an int32 or is not listed in lobbyKeys reads as nothing, so
// callers cannot see room properties outside that list.
std::optional<int32_t> Room::LobbyInt(std::string_view key) const {
    if (std::find(settings_.lobbyKeys.begin(), settings_.lobbyKeys.end(), key) ==
        settings_.lobbyKeys.end()) {
        return std::nullopt;
    }
    const room::Value* value = settings_.props.Find(key);
    if (!value || !value->is<int32_t>()) return std::nullopt;
    return *value->get<int32_t>();
}

LobbyEntries Room::LobbyInts() const {
    LobbyEntries out;
    for (const auto& key : settings_.lobbyKeys) {
        const room::Value* value = settings_.props.Find(key);
        if (value && value->is<int32_t>()) out.emplace_back(key, *value->get<int32_t>());
    }
    return out;
}

// Join does not repeat these checks, so call this first. A closed room answers GameClosed even
// when it is also full.
ErrorCode Room::CheckJoin() const {
    if (!settings_.open) return ErrorCode::GameClosed;
    if (memberCount() >= settings_.maxPlayers) return ErrorCode::GameFull;
    // Ids are not handed out twice, so a room with much coming and going can run out of them while
    // it has free places.
    if (nextMemberId_ > room::kMaxMemberId) return ErrorCode::RoomExhausted;
    return ErrorCode::Ok;
}

// Works out the count and size the table would have after the merge, without touching it; a null
// value counts as removing its key. With 3 entries in 40 bytes, an update that nulls a 10-byte
// entry and adds a 12-byte one gives 3 entries in 42 bytes.
bool TableFitsLimits(const ServerLimits& limits, const room::PropertyTable& table,
                     const room::PropertyTable& update) {
    size_t count = table.size();
    size_t bytes = 0;
    for (const auto& [key, value] : table) bytes += room::EncodedEntrySize(key, value);
    for (const auto& [key, value] : update) {
        const room::Value* old = table.Find(key);
        if (old) {
            // A replaced value swaps its old size for the new one and leaves the count alone; a
            // null gives back both.
            bytes -= room::EncodedEntrySize(key, *old);
            if (value.isNull()) --count;
        } else if (!value.isNull()) {
            ++count;
        }
        if (!value.isNull()) bytes += room::EncodedEntrySize(key, value);
    }
    return count <= limits.maxPropertiesPerTable && bytes <= limits.maxTableBytes;
}

int32_t Room::Join(PeerId peer, std::string nickname, room::PropertyTable props,
                   room::JoinKind kind, std::string token) {
    const int32_t id = nextMemberId_++;
    // A joiner's own table counts as written by itself; a null in it means nothing.
    room::PropertyTable clean;
    clean.Merge(props);
    members_.emplace(id,
                     RoomMember{id, peer, std::move(nickname), std::move(clean), std::move(token)});
    memberPeers_.emplace_back(id, peer);  // ids only grow: the list stays in id order
    // master_ is 0 when nobody is connected, so a joiner can also become master of a room whose
    // members are all away. It must be set before the snapshot, which carries the master's id.
    if (master_ == 0) master_ = id;
    SendSnapshot(id, kind);

    const RoomMember& joined = members_.at(id);
    msg::MemberJoined announce;
    announce.member = {id, joined.nickname, joined.props};
    outbox_.SendAll(Others(id), announce);
    log_.Debug("Room.Join: room {} member {} ({} of {})", LogText(settings_.name), id,
               memberCount(), settings_.maxPlayers);
    return id;
}

// Sends a member the whole room in a fixed order: first the answer with members and properties,
// then the notices, then the objects, so an object's owner is known before the object arrives. The
// member must already be in members_ with its new peer.
void Room::SendSnapshot(int32_t id, room::JoinKind kind) {
    const RoomMember& member = members_.at(id);
    const PeerId peer = member.peer;
    msg::JoinResult result;
    result.kind = kind;
    result.code = static_cast<int32_t>(ErrorCode::Ok);
    result.roomName = settings_.name;
    result.localMember = id;
    result.master = master_;
    result.maxPlayers = settings_.maxPlayers;
    result.open = settings_.open;
    result.lobbyKeys = settings_.lobbyKeys;
    result.roomProps = settings_.props;
    for (const auto& [memberId, other] : members_) {
        result.members.push_back({memberId, other.nickname, other.props});
    }
    result.rejoinSeconds = settings_.rejoinSeconds;
    result.rejoinToken = member.token;
    outbox_.Send(peer, result);
    // Who is away, and a room hidden from join-random, are part of the room as the joiner finds
    // it; the answer has no field for them (older clients read exactly its fields), so they
    // follow as the notices the others heard when they happened. A rejoiner also hears who is
    // present, so a member that came back while it was cut off reads as back; a notice matching
    // what a client holds changes nothing.
    for (const auto& [memberId, other] : members_) {
        if (memberId == id) continue;
        if (!other.active)
            outbox_.Send(peer, msg::MemberInactive{.member = memberId});
        else if (kind == room::JoinKind::Rejoin)
            outbox_.Send(peer, msg::MemberActive{.member = memberId});
    }
    if (!settings_.visible)
        outbox_.Send(peer, msg::RoomVisibleChanged{.sender = 0, .visible = false});

    // objects_ is ordered by view id, which would put a new object of member 1 ahead of an older
    // one of member 2. Sorting by serial replays them in the order they were created.
    std::vector<const NetObject*> live;
    live.reserve(objects_.size());
    for (const auto& [viewId, object] : objects_) live.push_back(&object);
    std::sort(live.begin(), live.end(),
              [](const NetObject* a, const NetObject* b) { return a->serial < b->serial; });
    for (const NetObject* object : live) {
        // These are the bytes the others received at creation, so the joiner handles an old object
        // like a new one.
        outbox_.SendRaw(peer, room::Channel::Reliable, object->announcement);
    }
}

// Keeps the member's entry, properties and objects for a possible return and only stops sending to
// it. Calling it again for a member already away does nothing, so the first deadline stands.
void Room::Deactivate(int32_t member, double until) {
    auto it = members_.find(member);
    if (it == members_.end() || !it->second.active) return;
    it->second.active = false;
    it->second.peer = 0;
    it->second.inactiveUntil = until;
    // Removed before the notices go out, so they reach only connected members and the new master
    // is chosen among those.
    std::erase_if(memberPeers_, [member](const auto& entry) { return entry.first == member; });
    log_.Debug("Room.Deactivate: room {} member {}", LogText(settings_.name), member);
    outbox_.SendAll(Others(0), msg::MemberInactive{.member = member});
    if (master_ == member) {
        // The front is the lowest connected id: when master 1 drops out and 3 and 5 are connected,
        // 3 takes over. With nobody connected the room has no master until someone joins or
        // returns.
        master_ = memberPeers_.empty() ? 0 : memberPeers_.front().first;
        if (master_ != 0) outbox_.SendAll(Others(0), msg::MasterChanged{.master = master_});
    }
}

// A member without a token can never be matched, not even by an empty guess. Whether the member is
// away is not checked here.
bool Room::TokenMatches(int32_t member, std::string_view token) const {
    auto it = members_.find(member);
    if (it == members_.end() || it->second.token.empty()) return false;
    const std::string& mine = it->second.token;
    // Constant time: how much of a guess was right must not show in how long the answer takes.
    unsigned char difference = mine.size() == token.size() ? 0 : 1;
    // Runs over the full stored token whatever the guess looks like; a shorter guess is compared
    // against zeros, and the length difference has already made the result false.
    for (size_t i = 0; i < mine.size(); ++i)
        difference |= static_cast<unsigned char>(mine[i] ^ (i < token.size() ? token[i] : 0));
    return difference == 0;
}

// Gives a member a new connection and a new token under its old id. The caller verifies the old
// token beforehand, because this does not look at it.
void Room::Reactivate(int32_t member, PeerId peer, std::string token) {
    auto it = members_.find(member);
    if (it == members_.end()) return;
    it->second.active = true;
    it->second.peer = peer;
    it->second.token = std::move(token);
    // The member may still be listed with its previous peer; without this it would appear twice
    // and get notices on both.
    std::erase_if(memberPeers_, [member](const auto& entry) { return entry.first == member; });
    // Inserts by id instead of appending, since the front of the list decides the next master:
    // member 2 returning to 1 and 4 goes between them.
    memberPeers_.insert(
        std::upper_bound(memberPeers_.begin(), memberPeers_.end(), std::make_pair(member, peer)),
        std::make_pair(member, peer));
    const bool wasLeaderless = master_ == 0;
    // Decided before the snapshot, so the returning member reads itself as master there.
    if (wasLeaderless) master_ = member;
    SendSnapshot(member, room::JoinKind::Rejoin);
    outbox_.SendAll(Others(member), msg::MemberActive{.member = member});
    if (wasLeaderless) outbox_.SendAll(Others(member), msg::MasterChanged{.master = master_});
    log_.Debug("Room.Reactivate: room {} member {}", LogText(settings_.name), member);
}

// Only lists members whose time is up, counting the deadline itself as expired; they stay in the
// room until Leave is called for them.
std::vector<int32_t> Room::ExpiredMembers(double now) const {
    std::vector<int32_t> out;
    for (const auto& [id, member] : members_) {
        if (!member.active && now >= member.inactiveUntil) out.push_back(id);
    }
    return out;
}

// Removes a member for good, whether connected or away. Calling it for an unknown id has no
// effect.
void Room::Leave(int32_t member) {
    if (members_.erase(member) == 0) return;
    std::erase_if(memberPeers_, [member](const auto& entry) { return entry.first == member; });
    // The member's objects go without a Destroyed notice each; MemberLeft is all the others are
    // sent about them.
    for (auto it = objects_.begin(); it != objects_.end();) {
        it = it->second.owner == member ? objects_.erase(it) : std::next(it);
    }
    objectsOf_.erase(member);
    log_.Debug("Room.Leave: room {} member {}", LogText(settings_.name), member);
    // True only when members who are away are gone too, so nobody is left to notify or to become
    // master.
    if (members_.empty()) {
        master_ = 0;
        return;
    }
    outbox_.SendAll(Others(0), msg::MemberLeft{.member = member});
    if (master_ == member) {
        // The lowest member still connected; none while every one left is away.
        master_ = memberPeers_.empty() ? 0 : memberPeers_.front().first;
        if (master_ != 0) outbox_.SendAll(Others(0), msg::MasterChanged{.master = master_});
    }
}

// Target 0 means the room's own table, any other value a member id. The sender is left out of the
// change notice, as it made the change itself.
void Room::OnSetProperties(int32_t sender, const msg::SetProperties& request) {
    const bool roomTable = request.target == 0;
    room::PropertyTable* table = nullptr;
    if (roomTable) {
        table = &settings_.props;
    } else {
        auto it = members_.find(request.target);
        if (it == members_.end()) {
            SendError(sender, ErrorCode::InvalidRequest, MessageType::SetProperties, request.target,
                      "no such member");
            return;
        }
        table = &it->second.props;
    }
    // A member writes its own table; the master client may write any member's table (team
    // assignment) and is the only writer of the room's table.
    const bool allowed = sender == master_ || (!roomTable && request.target == sender);
    // The size is checked only for permitted writes, so a sender without the right gets
    // PermissionDenied even when its update is also too large.
    const bool fits = allowed && TableFitsLimits(limits_, *table, request.props);
    if (!allowed || !fits) {
        SendError(sender, allowed ? ErrorCode::LimitExceeded : ErrorCode::PermissionDenied,
                  MessageType::SetProperties, request.target,
                  allowed     ? "the table would exceed its limits"
                  : roomTable ? "only the master client writes room properties"
                              : "a member writes only its own properties");
        // Sends the full current table, not just the refused keys, so the sender can replace
        // whatever it had already changed locally.
        outbox_.Send(members_.at(sender).peer,
                     msg::PropertiesReset{.target = request.target, .props = *table});
        return;
    }
    table->Merge(request.props);
    outbox_.SendAll(
        Others(sender),
        msg::PropertiesChanged{.sender = sender, .target = request.target, .props = request.props});
}

// Closing the room affects only CheckJoin; members already inside stay. A refused sender gets the
// current state back, with sender 0 marking it as coming from the server.
void Room::OnSetRoomOpen(int32_t sender, bool open) {
    if (sender != master_) {
        SendError(sender, ErrorCode::PermissionDenied, MessageType::SetRoomOpen, 0,
                  "only the master client opens or closes the room");
        outbox_.Send(members_.at(sender).peer,
                     msg::RoomOpenChanged{.sender = 0, .open = settings_.open});
        return;
    }
    settings_.open = open;
    outbox_.SendAll(Others(sender), msg::RoomOpenChanged{.sender = sender, .open = open});
}

void Room::OnSetRoomVisible(int32_t sender, bool visible) {
    if (sender != master_) {
        SendError(sender, ErrorCode::PermissionDenied, MessageType::SetRoomVisible, 0,
                  "only the master client shows or hides the room");
        outbox_.Send(members_.at(sender).peer,
                     msg::RoomVisibleChanged{.sender = 0, .visible = settings_.visible});
        return;
    }
    // Nothing in this class acts on the flag except SendSnapshot, which tells a joiner when the
    // room is hidden.
    settings_.visible = visible;
    outbox_.SendAll(Others(sender), msg::RoomVisibleChanged{.sender = sender, .visible = visible});
}

// Members pick view ids themselves, each from a separate range, so two clients cannot collide
// without asking the server first. If kViewIdsPerMember were 1000, member 3 could use 3000 to
// 3999.
void Room::OnInstantiate(int32_t sender, const msg::Instantiate& request) {
    const int32_t first = sender * room::kViewIdsPerMember;
    if (request.viewId < first || request.viewId >= first + room::kViewIdsPerMember) {
        SendError(sender, ErrorCode::InvalidViewId, MessageType::Instantiate, request.viewId,
                  "view id outside the member's range");
        return;
    }
    if (objects_.count(request.viewId) != 0) {
        SendError(sender, ErrorCode::InvalidViewId, MessageType::Instantiate, request.viewId,
                  "view id already in use");
        return;
    }
    if (objects_.size() >= limits_.maxObjectsPerRoom) {
        SendError(sender, ErrorCode::LimitExceeded, MessageType::Instantiate, request.viewId,
                  "the room holds too many objects");
        return;
    }
    // Uses the count kept in objectsOf_ rather than scanning the objects, so each place that adds
    // or removes an object has to keep that count in step.
    if (objectsOf_[sender] >= ObjectShare(sender)) {
        SendError(
            sender, ErrorCode::LimitExceeded, MessageType::Instantiate, request.viewId,
            fmt::format("a member holds at most {} of the room's objects", ObjectShare(sender)));
        return;
    }
    msg::Instantiated announce;
    announce.viewId = request.viewId;
    announce.owner = sender;
    announce.resource = request.resource;
    announce.position = request.position;
    announce.rotation = request.rotation;
    announce.group = request.group;
    announce.data = request.data;
    // Encoded before anything is stored, so a failure leaves no object behind that could not be
    // announced to later joiners.
    if (!outbox_.Encode(announce)) return;
    std::span<const uint8_t> bytes = outbox_.encoded();
    NetObject& object = objects_[request.viewId];
    object.viewId = request.viewId;
    object.owner = sender;
    object.serial = nextObjectSerial_++;
    // The object keeps its own copy, because SendSnapshot and a refused OnDestroy send these bytes
    // again long after this call.
    object.announcement.assign(bytes.begin(), bytes.end());
    ++objectsOf_[sender];
    outbox_.SendRawAll(Others(sender), room::Channel::Reliable, object.announcement);
}

// The master may destroy any member's object, others only their own.
void Room::OnDestroy(int32_t sender, int32_t viewId) {
    auto it = objects_.find(viewId);
    if (it == objects_.end()) {
        SendError(
            sender,
            room::IsSceneViewId(viewId) ? ErrorCode::PermissionDenied : ErrorCode::UnknownObject,
            MessageType::Destroy, viewId,
            room::IsSceneViewId(viewId) ? "scene objects are not destroyed" : "no such object");
        return;
    }
    if (it->second.owner != sender && sender != master_) {
        SendError(sender, ErrorCode::PermissionDenied, MessageType::Destroy, viewId,
                  "only the owner or the master client destroys an object");
        // The refused member removed its copy already; give it back.
        outbox_.SendRaw(members_.at(sender).peer, room::Channel::Reliable, it->second.announcement);
        return;
    }
    ForgetObject(it);
    outbox_.SendAll(Others(sender), msg::Destroyed{.sender = sender, .viewId = viewId});
}

// Checks that the target object exists but not who owns it: any member may call a method on any
// object.
void Room::OnCall(int32_t sender, const msg::Call& request) {
    if (!room::IsSceneViewId(request.viewId) && objects_.count(request.viewId) == 0) {
        // Usually a call that crossed the object's destruction; nothing to deliver it to.
        log_.Debug("Room.OnCall: room {} member {}: {} on unknown view {}", LogText(settings_.name),
                   sender, LogText(request.method), request.viewId);
        return;
    }
    std::span<const PeerId> to;
    switch (request.target) {
        case room::CallTarget::All:
        case room::CallTarget::Others:
            // All and Others reach the same peers, as the server never echoes a call aimed at All
            // back to its sender.
            to = Others(sender);
            break;
        case room::CallTarget::Master:
            // The master receives its own call here if it is the sender. A room without a master,
            // or a target member who is away, gives an empty list and the call is dropped.
            to = Only(master_);
            break;
        case room::CallTarget::Member:
            to = Only(request.targetMember);
            break;
    }
    if (to.empty()) return;
    const msg::CallEvent event{
        .sender = sender, .viewId = request.viewId, .method = request.method, .args = request.args};
    if (!outbox_.Encode(event)) return;
    outbox_.SendRawAll(to, room::Channel::Reliable, outbox_.encoded());
}

// Only the owner moves an object; unlike OnDestroy, the master has no right over other members'
// objects here.
void Room::OnTransform(int32_t sender, const msg::Transform& request) {
    bool allowed = false;
    if (room::IsSceneViewId(request.viewId)) {
        allowed = sender == master_;  // scene objects belong to the master client
    } else {
        auto it = objects_.find(request.viewId);
        allowed = it != objects_.end() && it->second.owner == sender;
    }
    if (!allowed) {
        // A late update from a previous owner or for a destroyed object: dropped.
        log_.Debug("Room.OnTransform: room {} member {}: view {} is not its own",
                   LogText(settings_.name), sender, request.viewId);
        return;
    }
    const msg::TransformEvent event{
        .sender = sender, .viewId = request.viewId, .state = request.state};
    if (!outbox_.Encode(event)) return;
    // Sent unreliably, so a lost update is not repeated and the next one takes its place.
    outbox_.SendRawAll(Others(sender), room::Channel::Unreliable, outbox_.encoded());
}

// Does nothing for a member who is gone or away. `subject` names what was refused, such as a view
// id or a target member, so the client can match the answer to its request.
void Room::SendError(int32_t member, ErrorCode code, MessageType request, int32_t subject,
                     std::string message) {
    auto it = members_.find(member);
    if (it == members_.end() || !it->second.active) return;
    log_.Debug("Room.SendError: room {} member {}: {} refused: {}", LogText(settings_.name), member,
               msg::MessageTypeName(static_cast<int32_t>(request)), LogText(message));
    outbox_.Send(it->second.peer, msg::Error{.code = static_cast<int32_t>(code),
                                             .request = static_cast<int32_t>(request),
                                             .subject = subject,
                                             .message = std::move(message)});
}

size_t Room::ObjectShare(int32_t member) const {
    // Each place of the room has an equal share, and one more share is the master client's for
    // the objects it creates for the whole room (props, pickups), so that no member can fill the
    // room by itself.
    const size_t share =
        limits_.maxObjectsPerRoom / (static_cast<size_t>(std::max(settings_.maxPlayers, 1)) + 1);
    // The share follows the current master. A former master holding more than a single share keeps
    // its objects but cannot create another until it is below that share.
    return member == master_ ? 2 * share : share;
}

// Lowers the owner's count before erasing, because the iterator and the owner it leads to are
// invalid afterwards. The owner, not the member who asked, gets the place back.
void Room::ForgetObject(std::map<int32_t, NetObject>::iterator it) {
    auto count = objectsOf_.find(it->second.owner);
    if (count != objectsOf_.end() && count->second > 0) --count->second;
    objects_.erase(it);
}

// The result views recipients_, which the next call of Others or Only overwrites, so use it before
// asking for another list. Passing 0 leaves nobody out, as no member has that id.
std::span<const PeerId> Room::Others(int32_t except) {
    recipients_.clear();
    for (const auto& [id, peer] : memberPeers_) {
        if (id != except) recipients_.push_back(peer);
    }
    return recipients_;
}

std::span<const PeerId> Room::Only(int32_t member) {
    recipients_.clear();
    auto it = members_.find(member);
    // An away member has no peer to send to, so it yields an empty list just like an unknown id.
    if (it != members_.end() && it->second.active) recipients_.push_back(it->second.peer);
    return recipients_;
}

}  // namespace quillet::roomd
