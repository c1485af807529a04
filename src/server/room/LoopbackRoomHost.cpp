/*
 * Runs a room server on an in-process transport: each Step delivers the packets due, ticks the
 * server, then flushes its sends.
 */
#include "server/room/LoopbackRoomHost.h"

namespace quillet::roomd {

LoopbackRoomHost::LoopbackRoomHost(ServerOptions options, LoopbackOptions network,
                                   server::ServerLog& log)
    : transport_(network), server_(transport_, std::move(options), log, 0) {}

void LoopbackRoomHost::Step(double now) {
    transport_.Poll(now, server_);
    server_.Tick(now);
    transport_.Flush();
}

}  // namespace quillet::roomd
