/*
 * Starts the room connection through the RealtimeNetworkManager instance, or logs an error and
 * connects nothing when there is none.
 */
#include "game/flow/ConnectRealtimeNetworkOnStart.h"

#include "engine/Machine.h"
#include "game/flow/RealtimeNetworkManager.h"

namespace quillet {

void ConnectRealtimeNetworkOnStart::Start() {
    if (auto* net = RealtimeNetworkManager::Instance(machine()))
        net->StartRealtimeNetwork();
    else
        machine().log().Error("ConnectRealtimeNetworkOnStart.Start: no RealtimeNetworkManager");
}

}  // namespace quillet
