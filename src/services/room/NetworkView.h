#pragma once

#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Fields.h"
#include "services/room/RemoteCalls.h"
#include "services/room/RoomService.h"

namespace quillet {

/// The networked identity of an object: its view id, owner and instantiation data. Objects made
/// through RoomService::Instantiate get one filled in; scene objects (turrets) carry a fixed
/// `viewId` in content and belong to the current master client.
class NetworkView : public Component {
public:
    int viewId = 0;
    bool isSceneObject = false;

    static void Describe(Fields<NetworkView>& f) {
        f.add("viewId", &NetworkView::viewId).add("isSceneObject", &NetworkView::isSceneObject);
    }

    RoomService* room() const;
    RoomMember owner() const;
    /// This machine owns the object (for a scene object: this machine is the master client).
    bool isMine() const;
    const std::vector<room::Value>& instantiationData() const { return data_; }
    int group() const { return group_; }
    const std::string& resourceName() const { return resource_; }

    /// Sends a remote call with typed arguments: view.Call("RPCAddHP", CallTarget::To(owner), 10).
    template <typename... Args>
    void Call(std::string_view method, const CallTarget& target, const Args&... args) {
        if (RoomService* r = room()) r->Call(*this, method, target, EncodeArgs(args...));
    }

    /// Filled in by the room client when it creates or adopts the object.
    void Bind(int viewId, int32_t ownerId, std::vector<room::Value> data, int group,
              std::string resource);
    int32_t ownerId() const { return ownerId_; }

private:
    int32_t ownerId_ = 0;
    int group_ = 0;
    std::vector<room::Value> data_;
    std::string resource_;
};

}  // namespace quillet
