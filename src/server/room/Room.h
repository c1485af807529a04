#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/common/ServerLog.h"
#include "server/room/Lobby.h"
#include "server/room/RoomOutbox.h"
#include "server/room/ServerOptions.h"
#include "services/room/wire/Messages.h"

namespace quillet::roomd {

/// A lobby: rooms of one application and game version, of one kind, under one name.
struct LobbyKey {
    std::string app;  // application id and game version; different versions never meet
    room::LobbyKind kind = room::LobbyKind::Filterable;
    std::string name;
    auto operator<=>(const LobbyKey&) const = default;
};

struct RoomMember {
    int32_t id = 0;
    PeerId peer = 0;  // 0 while inactive
    std::string nickname;
    room::PropertyTable props;
    std::string token;         // what a rejoin must present
    bool active = true;        // false: its connection dropped, its place is kept
    double inactiveUntil = 0;  // then it leaves
};

/// A networked object as the server keeps it: enough to check owners and to replay its
/// announcement, byte for byte, to members who join later.
struct NetObject {
    int32_t viewId = 0;
    int32_t owner = 0;
    uint64_t serial = 0;
    std::vector<uint8_t> announcement;  // the encoded Instantiated message
};

/// True when `table` with `update` merged into it keeps within the count and size limits.
bool TableFitsLimits(const ServerLimits& limits, const room::PropertyTable& table,
                     const room::PropertyTable& update);
inline bool TableFitsLimits(const ServerLimits& limits, const room::PropertyTable& table) {
    return TableFitsLimits(limits, room::PropertyTable{}, table);
}

/// One hosted room: members, master client, property tables, networked objects, call routing.
/// The server decides who sent what; every check of who may do what lives here.
class Room {
public:
    struct Settings {
        std::string name;
        LobbyKey lobby;
        int32_t maxPlayers = 0;
        bool open = true;
        bool visible = true;  // false: join-random passes it by; joined by name only
        room::PropertyTable props;
        std::vector<std::string> lobbyKeys;
        int32_t rejoinSeconds = 0;
    };

    Room(uint64_t serial, Settings settings, RoomOutbox& outbox, const ServerLimits& limits,
         server::ServerLog& log);

    uint64_t serial() const { return serial_; }
    const std::string& name() const { return settings_.name; }
    const LobbyKey& lobby() const { return settings_.lobby; }
    int32_t memberCount() const { return static_cast<int32_t>(members_.size()); }
    int32_t maxPlayers() const { return settings_.maxPlayers; }
    bool open() const { return settings_.open; }
    bool visible() const { return settings_.visible; }
    bool empty() const { return members_.empty(); }
    int32_t master() const { return master_; }
    const RoomMember* FindMember(int32_t id) const;

    /// An integer lobby-visible property, or none (missing, not visible or not an integer).
    std::optional<int32_t> LobbyInt(std::string_view key) const;
    /// Every integer lobby-visible property: what the lobby indexes the room by.
    LobbyEntries LobbyInts() const;

    /// Why a join would be refused now, or Ok.
    room::ErrorCode CheckJoin() const;

    /// Adds a member, sends it the join result and the live objects in creation order, and tells
    /// the others. The caller has checked CheckJoin() and the member's table limits.
    int32_t Join(PeerId peer, std::string nickname, room::PropertyTable props, room::JoinKind kind,
                 std::string token = {});
    int32_t rejoinSeconds() const { return settings_.rejoinSeconds; }
    /// The member's connection dropped: it keeps its place until `until`, the master role moves
    /// on, and the others are told.
    void Deactivate(int32_t member, double until);
    /// True when `token` is the inactive (or lingering) member's token; constant time.
    bool TokenMatches(int32_t member, std::string_view token) const;
    /// Gives an inactive member its place back on a new connection, with a new token: it gets a
    /// fresh join's snapshot, the others are told.
    void Reactivate(int32_t member, PeerId peer, std::string token);
    /// Inactive members whose time is up by `now`.
    std::vector<int32_t> ExpiredMembers(double now) const;
    /// Removes a member and its objects; a new master is the remaining member with the lowest id.
    void Leave(int32_t member);

    void OnSetProperties(int32_t sender, const room::msg::SetProperties& request);
    void OnSetRoomOpen(int32_t sender, bool open);
    void OnSetRoomVisible(int32_t sender, bool visible);
    void OnInstantiate(int32_t sender, const room::msg::Instantiate& request);
    void OnDestroy(int32_t sender, int32_t viewId);
    /// The arguments have been validated by the caller.
    void OnCall(int32_t sender, const room::msg::Call& request);
    /// The state has been validated by the caller.
    void OnTransform(int32_t sender, const room::msg::Transform& request);

private:
    void SendError(int32_t member, room::ErrorCode code, room::msg::MessageType request,
                   int32_t subject, std::string message);
    /// The join result (with the room as it stands) and the live objects, in creation order.
    void SendSnapshot(int32_t member, room::JoinKind kind);
    /// How many objects a member may hold at once.
    size_t ObjectShare(int32_t member) const;
    void ForgetObject(std::map<int32_t, NetObject>::iterator it);
    std::span<const PeerId> Others(int32_t except);
    std::span<const PeerId> Only(int32_t member);

    uint64_t serial_;
    Settings settings_;
    RoomOutbox& outbox_;
    const ServerLimits& limits_;
    server::ServerLog& log_;
    std::map<int32_t, RoomMember> members_;
    int32_t master_ = 0;
    int32_t nextMemberId_ = 1;
    std::map<int32_t, NetObject> objects_;  // by view id
    uint64_t nextObjectSerial_ = 1;
    std::map<int32_t, size_t> objectsOf_;  // live objects by owner
    std::vector<PeerId> recipients_;       // reused for every send
    // (member id, peer) in id order: what every relay walks, kept apart from the members' tables.
    std::vector<std::pair<int32_t, PeerId>> memberPeers_;
};

}  // namespace quillet::roomd
