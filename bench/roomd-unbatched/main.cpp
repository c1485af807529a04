// roomd-unbatched: the room server with its batching taken away, for comparison only. Every
// message leaves in its own datagram the moment it is queued (one send system call per message),
// which is what a server without per-peer batching does. Same core, same ENet transport.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "server/common/ServerLog.h"
#include "server/common/StopSignal.h"
#include "server/room/EnetServerTransport.h"
#include "server/room/RoomServer.h"

namespace {

using namespace quillet;
using roomd::PeerId;

double MonotonicSeconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

/// Flushes after every single message.
class FlushEachSend final : public roomd::ServerTransport {
public:
    explicit FlushEachSend(roomd::EnetServerTransport& inner) : inner_(inner) {}
    void Poll(double now, roomd::ServerTransportHandler& handler) override {
        inner_.Poll(now, handler);
    }
    void Send(PeerId peer, room::Channel channel, std::span<const uint8_t> bytes) override {
        inner_.Send(peer, channel, bytes);
        inner_.Flush();
    }
    void Broadcast(std::span<const PeerId> peers, room::Channel channel,
                   std::span<const uint8_t> bytes) override {
        for (PeerId peer : peers) Send(peer, channel, bytes);
    }
    void Close(PeerId peer) override { inner_.Close(peer); }
    void Abort(PeerId peer, room::DisconnectCause cause) override { inner_.Abort(peer, cause); }
    size_t QueuedReliableBytes(PeerId peer) const override {
        return inner_.QueuedReliableBytes(peer);
    }
    void Flush() override { inner_.Flush(); }

private:
    roomd::EnetServerTransport& inner_;
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"roomd-unbatched: quillet-roomd without batching, for comparison (loopback)"};
    int port = 0;
    app.add_option("--port", port, "UDP port on 127.0.0.1; 0 takes a free one")
        ->check(CLI::Range(0, 65535));
    CLI11_PARSE(app, argc, argv);

    server::ServerLog log(server::LogLevel::Warning);
    server::StopSignal::Install();
    roomd::ServerOptions options;
    std::string error;
    auto enet = roomd::EnetServerTransport::Open("127.0.0.1", static_cast<uint16_t>(port),
                                                 roomd::EnetServerTransport::kMaxPeers,
                                                 options.limits.wire.maxEventBytes, error);
    if (!enet) {
        std::fprintf(stderr, "roomd-unbatched: %s\n", error.c_str());
        return 1;
    }
    FlushEachSend transport(*enet);
    roomd::RoomServer server(transport, options, log, MonotonicSeconds());
    std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(enet->port()));
    std::fflush(stdout);
    constexpr double kTick = 0.01;
    double nextTick = MonotonicSeconds() + kTick;
    // Bounded: a comparison run never outlives an hour even if nobody stops it.
    const double until = MonotonicSeconds() + 3600;
    while (!server::StopSignal::Requested() && MonotonicSeconds() < until) {
        double now = MonotonicSeconds();
        if (now < nextTick) enet->Wait(nextTick - now);
        now = MonotonicSeconds();
        transport.Poll(now, server);
        if (now < nextTick) continue;
        server.Tick(now);
        transport.Flush();
        nextTick = std::max(nextTick + kTick, now);
    }
    server.Shutdown();
    transport.Flush();
    return 0;
}
