/*
 * Declares the room service that the rest of a machine talks to, with a RoomConnection held by
 * value doing the protocol work underneath. Connection status, ping, region and dispatch pausing
 * are forwarded straight to connection_, which stays the one source for them. The nickname and the
 * request to refresh targets are just stored here and take effect when other code reads them.
 * Views and character objects are held through Ref in maps keyed by int32_t ids, next to the
 * object records that connection_ keeps for itself.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "services/room/RoomConnection.h"
#include "services/room/RoomService.h"

namespace quillet {

// Forward declarations are enough, as these types appear in this header just behind references,
// pointers and Ref.
class Machine;
class NetworkBehaviour;
class NetworkView;

/// The room service of one machine over a RoomConnection: it keeps the networked objects of the
/// room as local copies, applies the machine's own writes and calls at once, and turns what the
/// server reports into NetworkBehaviour notifications in the Deliver step of the frame. It sends
/// in the Send step.
class RoomClient final : public RoomService {
public:
    // Takes over the transport for good and keeps machine as a reference, so the machine has to
    // outlive this client.
    RoomClient(Machine& machine, std::unique_ptr<room::ClientTransport> transport);
    ~RoomClient() override;
    RoomClient(const RoomClient&) = delete;
    RoomClient& operator=(const RoomClient&) = delete;

    // Events leave the connection's queue as they are polled, so another caller of PollEvent
    // through this reference would take them away from this client.
    room::RoomConnection& connection() { return connection_; }

    bool Connect(const RoomConnectSettings& settings) override;
    void Disconnect() override;
    RoomConnectionState state() const override;
    bool isConnected() const override { return connection_.connected(); }
    bool inRoom() const override { return connection_.inRoom(); }
    bool rejoining() const override { return connection_.rejoining(); }
    int ping() const override { return connection_.pingMs(); }
    int playersOnline() const override { return connection_.playersOnline(); }
    std::string region() const override { return connection_.regionCode(); }
    std::string nickname() const override { return nickname_; }
    // Stores the name and sends nothing. The connection works with the nickname in the settings
    // handed to its Connect, so a later change here does not reach a link that is already up.
    void setNickname(const std::string& nickname) override { nickname_ = nickname; }

    void JoinRandomRoom(const JoinRandomRoomOptions& options) override;
    void CreateRoom(const CreateRoomOptions& options) override;
    void LeaveRoom() override;

    std::string roomName() const override;
    bool roomIsOpen() const override;
    void setRoomOpen(bool open) override;
    bool roomIsVisible() const override;
    void setRoomVisible(bool visible) override;
    int memberCount() const override;
    int maxPlayers() const override;
    const room::PropertyTable& roomProperties() const override;
    void SetRoomProperties(const room::PropertyTable& update) override;
    RoomMember localMember() const override;
    RoomMember masterClient() const override;
    std::vector<RoomMember> members() const override;
    RoomMember FindMember(int32_t id) const override;

    bool HasMember(int32_t id) const override;
    bool MemberIsActive(int32_t id) const override;
    std::string MemberNickname(int32_t id) const override;
    const room::PropertyTable& MemberProperties(int32_t id) const override;
    void SetMemberProperties(int32_t id, const room::PropertyTable& update) override;
    GameObject* MemberCharacterObject(int32_t id) const override;
    void SetMemberCharacterObject(int32_t id, GameObject* object) override;

    GameObject* Instantiate(const std::string& resourceName, const Vec3& position,
                            const Quat& rotation, int group,
                            std::vector<room::Value> data) override;
    void Destroy(GameObject& object) override;
    void Destroy(int32_t viewId) override;
    NetworkView* FindView(int32_t viewId) const override;

    void Call(NetworkView& view, std::string_view method, const CallTarget& target,
              std::vector<room::Value> args) override;

    double serverTime() const override;

    // Pausing holds back events, not the network: the connection goes on receiving and timing
    // pongs, and queued messages are applied once dispatch resumes.
    void setDispatchPaused(bool paused) override { connection_.SetDispatchPaused(paused); }
    bool dispatchPaused() const override { return connection_.dispatchPaused(); }
    void RefreshTargets() override { targetsDirty_ = true; }

    /// Sends a transform update of a view this machine owns (the transform synchroniser's path).
    void SendTransform(NetworkView& view, const room::TransformState& state);

private:
    void Deliver();
    void Flush();
    void Dispatch(room::RoomEvent& event);
    void DispatchCall(const room::RemoteCallEvent& call);
    void InvokeCall(NetworkView& view, std::string_view method,
                    const std::vector<room::Value>& args, int32_t sender);
    /// Makes this machine's copy of a networked object, awake and notified.
    GameObject* MakeCopy(const room::NetObjectInfo& info);
    void DestroyCopy(int32_t viewId);
    void DropRoomObjects();
    void AdoptSceneViews();
    template <typename F>
    void Notify(F&& fn);
    double Now() const;

    Machine& machine_;
    room::RoomConnection connection_;
    std::string nickname_;
    std::vector<Ref<NetworkBehaviour>> targets_;
    // Starts as true, so the list counts as stale from the beginning.
    bool targetsDirty_ = true;
    int sceneLoadsSeen_ = -1;
    std::map<int32_t, Ref<NetworkView>> views_;
    std::map<int32_t, Ref<GameObject>> characterSlots_;
    int deliverHook_ = 0;
    int sendHook_ = 0;
};

}  // namespace quillet
