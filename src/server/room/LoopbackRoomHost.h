#pragma once

#include <memory>

#include "server/common/ServerLog.h"
#include "server/room/LoopbackTransport.h"
#include "server/room/RoomServer.h"

namespace quillet::roomd {

/// A room server on the loopback network, stepped by its owner: what tests, the simulator and
/// the embedded server of the windowed client run. Every Step is one server tick.
class LoopbackRoomHost {
public:
    LoopbackRoomHost(ServerOptions options, LoopbackOptions network, server::ServerLog& log);

    /// A new, unconnected client end; connect it through a RoomConnection.
    std::unique_ptr<room::ClientTransport> CreateClient() { return transport_.CreateClient(); }
    /// Delivers what is due by `now`, runs the server's tick and flushes.
    void Step(double now);

    RoomServer& server() { return server_; }
    LoopbackTransport& transport() { return transport_; }

private:
    LoopbackTransport transport_;
    RoomServer server_;
};

}  // namespace quillet::roomd
