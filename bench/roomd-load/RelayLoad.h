#pragma once

#include "RoomLoad.h"

namespace quillet::bench {

/// The same load as RunRoomWorker against bench/udp-relay: plain UDP datagrams, 32 clients per
/// socket, each client joining its room until the relay answers, then sending at the same rate
/// with the same payload.
void RunRelayWorker(const RoomLoadConfig& config, int firstRoom, int rooms, LoadShared& shared,
                    WorkerResult& result);

}  // namespace quillet::bench
