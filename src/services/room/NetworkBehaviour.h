#pragma once

#include <string>

#include "engine/Component.h"
#include "services/room/RemoteCalls.h"
#include "services/room/RoomService.h"
#include "services/room/wire/TransformState.h"

namespace quillet {

class NetworkView;

/// The component base that receives the room service's notifications. Only components of this
/// kind hear from the room, and only those in the room client's target cache (rebuilt by
/// RoomService::RefreshTargets, after scene loads and after networked objects are created).
class NetworkBehaviour : public Component {
public:
    /// The room service of this machine, or null.
    RoomService* room() const;
    /// The networked identity of this object, or null.
    NetworkView* view() const;
    bool isMine() const;

    /// Remote calls this type handles; null when it handles none.
    virtual const RemoteCallTable* remoteCalls() const { return nullptr; }

    virtual void OnConnected() {}
    virtual void OnDisconnected(room::DisconnectCause /*cause*/) {}
    virtual void OnJoinedRoom() {}
    virtual void OnCreatedRoom() {}
    virtual void OnLeftRoom() {}
    virtual void OnJoinRandomFailed(int /*code*/, const std::string& /*message*/) {}
    virtual void OnCreateRoomFailed(int /*code*/, const std::string& /*message*/) {}
    virtual void OnConcurrentUserLimit() {}
    /// The server refused a request of this machine (a write it may not make, say).
    virtual void OnRoomError(int /*code*/, const std::string& /*message*/) {}
    virtual void OnPlayerEnteredRoom(RoomMember /*member*/) {}
    virtual void OnPlayerLeftRoom(RoomMember /*member*/) {}
    /// Another member's connection dropped; its place, table and objects wait for it.
    virtual void OnPlayerInactive(RoomMember /*member*/) {}
    /// A member away is back.
    virtual void OnPlayerActive(RoomMember /*member*/) {}
    /// This machine's link dropped; it is taking its place back (see RoomService::rejoining).
    virtual void OnRejoining() {}
    /// This machine has its place back; what changed meanwhile was reported just before.
    virtual void OnRejoined() {}
    virtual void OnMasterClientSwitched(RoomMember /*newMaster*/) {}
    virtual void OnRoomPropertiesUpdate(const room::PropertyTable& /*changed*/) {}
    virtual void OnPlayerPropertiesUpdate(RoomMember /*member*/,
                                          const room::PropertyTable& /*changed*/) {}
    /// Delivered to the NetworkBehaviours of the created object itself, on every copy.
    virtual void OnNetworkInstantiate(const InstantiateInfo& /*info*/) {}
    /// A transform update of this object from its owner (the transform synchroniser's input).
    virtual void OnTransformState(const room::TransformState& /*state*/) {}
};

/// Base for a NetworkBehaviour with remote calls: `class CharacterHealth : public
/// NetworkBehaviourWithCalls<CharacterHealth>` and a `static void Calls(RemoteCalls<...>&)`.
template <typename T>
class NetworkBehaviourWithCalls : public NetworkBehaviour {
public:
    const RemoteCallTable* remoteCalls() const override { return &RemoteCallTable::For<T>(); }
};

}  // namespace quillet
