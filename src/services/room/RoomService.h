#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "services/room/RoomMember.h"
#include "services/room/wire/PropertyTable.h"
#include "services/room/wire/RoomCodes.h"
#include "services/room/wire/Value.h"

namespace quillet {

class GameObject;
class NetworkView;

enum class RoomConnectionState {
    Disconnected,
    Connecting,
    Connected,  // on the server, not in a room
    Joining,
    Joined,
    Leaving,
    Disconnecting,
};
std::string_view RoomConnectionStateName(RoomConnectionState state);

/// Where and as what a client connects.
struct RoomConnectSettings {
    /// "host:port" of a room server, or the name of an in-process loopback server.
    std::string address;
    std::string appId = "quillet";
    /// Only equal versions meet.
    std::string gameVersion;
    std::string region;
    /// Doors of the same fleet tried in turn, within this connection, when `address` cannot be
    /// reached, is stopping or is full; the game hears of a failure only once every one failed.
    std::vector<std::string> otherDoors;
};

struct JoinRandomRoomOptions {
    int expectedMaxPlayers = 8;
    room::MatchmakingMode matchmaking = room::MatchmakingMode::FillRoom;
    std::string lobbyName;
    room::LobbyKind lobbyKind = room::LobbyKind::Filterable;
    /// SQL-like filter over integer lobby-visible properties ("C0 = 1 AND C1 = 3"); empty: none.
    std::string filter;
};

struct CreateRoomOptions {
    int maxPlayers = 8;
    room::PropertyTable initialProperties;
    std::vector<std::string> lobbyKeys;
    std::string lobbyName;
    room::LobbyKind lobbyKind = room::LobbyKind::Filterable;
    /// How long a member whose connection drops keeps its place (and may come back); 0: none.
    int rejoinSeconds = 0;
    /// False: join-random never picks the room; it is joined by its name only.
    bool visible = true;
};

/// Who a remote call goes to.
struct CallTarget {
    room::CallTarget kind = room::CallTarget::All;
    RoomMember member;
    static CallTarget All() { return {room::CallTarget::All, {}}; }
    static CallTarget Others() { return {room::CallTarget::Others, {}}; }
    static CallTarget Master() { return {room::CallTarget::Master, {}}; }
    static CallTarget To(RoomMember m) { return {room::CallTarget::Member, m}; }
};

/// What a networked object's copies learn when they are created.
struct InstantiateInfo {
    RoomMember owner;
    int32_t viewId = 0;
    std::vector<room::Value> data;
    /// Shared-clock time of the creation.
    double timestamp = 0.0;
};

/// Who sent a remote call, as the server stamped it.
struct CallInfo {
    RoomMember sender;
    double timestamp = 0.0;
};

/// The realtime room service as the game sees it. One per machine, found through
/// `machine.services().Get<RoomService>()`. Everything runs on the machine's main thread:
/// notifications arrive in the Deliver step of the frame as NetworkBehaviour hooks.
class RoomService {
public:
    virtual ~RoomService() = default;

    // ---- connection
    virtual bool Connect(const RoomConnectSettings& settings) = 0;
    virtual void Disconnect() = 0;
    virtual RoomConnectionState state() const = 0;
    /// On the server (in a room or not).
    virtual bool isConnected() const = 0;
    virtual bool inRoom() const = 0;
    /// This machine's link dropped while in a room that keeps places: it is reconnecting to
    /// take its place back. The room reads as last known; nothing goes out meanwhile.
    virtual bool rejoining() const = 0;
    virtual int ping() const = 0;
    virtual int playersOnline() const = 0;
    virtual std::string region() const = 0;
    virtual std::string nickname() const = 0;
    virtual void setNickname(const std::string& nickname) = 0;

    // ---- matchmaking
    virtual void JoinRandomRoom(const JoinRandomRoomOptions& options) = 0;
    virtual void CreateRoom(const CreateRoomOptions& options) = 0;
    virtual void LeaveRoom() = 0;

    // ---- the current room
    virtual std::string roomName() const = 0;
    virtual bool roomIsOpen() const = 0;
    /// Master client only; the server refuses others.
    virtual void setRoomOpen(bool open) = 0;
    virtual bool roomIsVisible() const = 0;
    /// Master client only: shows the room to join-random or hides it.
    virtual void setRoomVisible(bool visible) = 0;
    virtual int memberCount() const = 0;
    virtual int maxPlayers() const = 0;
    virtual const room::PropertyTable& roomProperties() const = 0;
    /// Master client only. Merged locally and reported to this machine's components at once.
    virtual void SetRoomProperties(const room::PropertyTable& update) = 0;
    virtual RoomMember localMember() const = 0;
    virtual RoomMember masterClient() const = 0;
    bool isMasterClient() const { return inRoom() && localMember() == masterClient(); }
    /// In id order.
    virtual std::vector<RoomMember> members() const = 0;
    virtual RoomMember FindMember(int32_t id) const = 0;

    // ---- members (RoomMember's operations)
    virtual bool HasMember(int32_t id) const = 0;
    /// False while the member's connection is down and its place kept (this machine's own
    /// member too, while it is rejoining).
    virtual bool MemberIsActive(int32_t id) const = 0;
    virtual std::string MemberNickname(int32_t id) const = 0;
    virtual const room::PropertyTable& MemberProperties(int32_t id) const = 0;
    virtual void SetMemberProperties(int32_t id, const room::PropertyTable& update) = 0;
    virtual GameObject* MemberCharacterObject(int32_t id) const = 0;
    virtual void SetMemberCharacterObject(int32_t id, GameObject* object) = 0;

    // ---- networked objects
    /// Creates a networked object from a content template. On the creator it returns the object
    /// already awake, with its instantiation notification delivered; null (logged) on failure.
    virtual GameObject* Instantiate(const std::string& resourceName, const Vec3& position,
                                    const Quat& rotation, int group,
                                    std::vector<room::Value> data) = 0;
    /// Destroys a networked object everywhere (owner or master client only).
    virtual void Destroy(GameObject& object) = 0;
    virtual void Destroy(int32_t viewId) = 0;
    virtual NetworkView* FindView(int32_t viewId) const = 0;

    // ---- remote calls
    /// Calls `method` on the view's object on the target members, with typed arguments.
    virtual void Call(NetworkView& view, std::string_view method, const CallTarget& target,
                      std::vector<room::Value> args) = 0;

    // ---- shared clock
    /// Server time in seconds, equal on all members within the sync error; 0 before the first sync.
    virtual double serverTime() const = 0;

    // ---- dispatch
    /// While paused, incoming messages wait; nothing is lost.
    virtual void setDispatchPaused(bool paused) = 0;
    virtual bool dispatchPaused() const = 0;
    /// Rebuilds the cache of NetworkBehaviour components that receive notifications.
    virtual void RefreshTargets() = 0;

    // ---- reading replicated values of the wrong type
    /// True: a value of the wrong type in the local member's own table (the game's own mistake)
    /// raises a type error; tests and debug builds want this. Values from other members are
    /// always read as the default, logged once per key, since any member can send anything.
    bool strictPropertyTypes = false;
    /// Keys whose wrong-typed value has been logged already.
    std::set<std::string, std::less<>> reportedTypeErrors;
    /// Where such reports go (the machine's log, set by the client); may be empty.
    std::function<void(const std::string&)> log;
};

}  // namespace quillet
