// The ENet transport against a client that stops reading: real UDP on loopback, in process.
#include <enet/enet.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/room/EnetServerTransport.h"
#include "server/room/RoomServer.h"
#include "services/room/wire/MessageCodec.h"
#include "services/room/wire/ValueCodec.h"

namespace quillet::roomd {
namespace {

namespace msg = room::msg;
using msg::MessageType;

// A steady clock does not jump when the system time is set. The server's construction, Poll and
// Tick take their times from here, so they can be compared with one another.
double Seconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

/// One client with a host of its own, so that it can stop servicing (reading) its socket.
struct Client {
    struct HostDeleter {
        void operator()(ENetHost* host) const { enet_host_destroy(host); }
    };
    std::unique_ptr<ENetHost, HostDeleter> host;
    // Points into the host's own peer table, so it is not freed separately and is not valid after
    // the host is destroyed.
    ENetPeer* peer = nullptr;
    bool reading = true;
    bool connected = false;
    bool closed = false;
    uint32_t closeData = 0;
    std::vector<int32_t> types;  // of every message received

    // A null address makes a host that accepts no connections, and the zeros leave its bandwidth
    // unlimited. The connect call merely begins the handshake: `connected` turns true in a later
    // Service, while the server is being pumped.
    explicit Client(uint16_t port) : host(enet_host_create(nullptr, 1, room::kChannelCount, 0, 0)) {
        ENetAddress server;
        enet_address_set_host_ip(&server, "127.0.0.1");
        server.port = port;
        if (host) peer = enet_host_connect(host.get(), &server, room::kChannelCount, 0);
    }
    template <typename M>
    void Send(const M& message) {
        room::WireBuffer out;
        ASSERT_TRUE(room::EncodeMessage(message, out));
        ENetPacket* packet = enet_packet_create(out.data(), out.size(), ENET_PACKET_FLAG_RELIABLE);
        // On success ENet owns the packet and frees it, so it is not destroyed here.
        ASSERT_EQ(enet_peer_send(peer, 0, packet), 0);
        // The flush sends what is queued without reading the socket or raising events, which
        // remain the business of Service.
        enet_host_flush(host.get());
    }
    void Service() {
        // Returning before the ENet call means that nothing is received or acknowledged, so the
        // server's reliable messages to this client pile up on its side.
        if (!reading) return;
        ENetEvent event;
        room::MessageReader reader({}, 1 << 20);
        // A timeout of 0 takes what is there and returns. Server and clients share one thread, so
        // waiting here would hold up the server too.
        while (enet_host_service(host.get(), &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) closed = true, closeData = event.data;
            if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
            room::WireError error;
            if (reader.Parse({event.packet->data, event.packet->dataLength}, error))
                types.push_back(reader.type());
            // A received packet belongs to the receiver and is freed whether or not it could be
            // parsed.
            enet_packet_destroy(event.packet);
        }
    }
    // Counts since the client was made; nothing clears the list. Waiting for a count of 1
    // therefore also notices a message that came twice.
    size_t Count(MessageType type) const {
        return std::count(types.begin(), types.end(), int32_t(type));
    }
};

// Drives a real RoomServer and its clients from a single thread. PumpUntil is the only thing that
// moves them, so between two calls of it nothing happens on the server, and a test waits by
// pumping until its condition holds.
class EnetBacklogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServerOptions options;
        // Small enough to be passed quickly: 64 calls of 1000 bytes are 64000 bytes of payload,
        // just under these 65536.
        options.limits.maxQueuedBytes = 64 * 1024;
        std::string error;
        transport =
            EnetServerTransport::Open("127.0.0.1", 0, 16, options.limits.wire.maxEventBytes, error);
        ASSERT_TRUE(transport) << error;
        server = std::make_unique<RoomServer>(*transport, options, log, Seconds());
    }
    /// Runs the server and the reading clients until `done` or `seconds` pass.
    template <typename Done>
    bool PumpUntil(double seconds, Done done) {
        const double until = Seconds() + seconds;
        while (Seconds() < until) {
            transport->Wait(0.001);
            // Taken after the wait, so that Poll and Tick see one and the same current time.
            const double now = Seconds();
            transport->Poll(now, *server);
            server->Tick(now);
            // Flushing before the clients are serviced lets them read this turn's answers in the
            // same turn.
            transport->Flush();
            for (auto& c : clients) c->Service();
            if (done()) return true;
        }
        return false;
    }
    Client& Join(const std::string& name, bool create) {
        // The clients are held by pointer, so the reference returned here stays valid when a later
        // Join makes the vector grow.
        clients.push_back(std::make_unique<Client>(transport->port()));
        Client& c = *clients.back();
        // EXPECT is used because ASSERT cannot leave a function that returns a value.
        EXPECT_TRUE(PumpUntil(5, [&] { return c.connected; })) << name << " did not connect";
        c.Send(msg::Hello{room::kProtocolVersion, "quillet", "1", name, 0});
        if (create) {
            // The first client makes the room, and the later ones enter it by JoinRandom since it
            // is the only room there is.
            c.Send(msg::CreateRoom{});
        } else {
            c.Send(msg::JoinRandom{});
        }
        EXPECT_TRUE(PumpUntil(5, [&] { return c.Count(MessageType::JoinResult) == 1; }))
            << name << " did not join";
        return c;
    }

    // Members are destroyed in reverse order: the clients go first, then the server, then the
    // transport and the log it was built on.
    server::ServerLog log{server::LogLevel::Error};
    std::unique_ptr<EnetServerTransport> transport;
    std::unique_ptr<RoomServer> server;
    std::vector<std::unique_ptr<Client>> clients;
};

TEST_F(EnetBacklogTest, AClientThatStopsReadingIsClosedWithItsCauseAndTheOthersStay) {
    Client& reader = Join("reader", true);
    Client& sender = Join("sender", false);
    Client& stalled = Join("stalled", false);
    ASSERT_EQ(server->stats().members, 3u);
    stalled.reading = false;

    room::WireBuffer args;
    room::EncodeValueArray({room::Value(room::Bytes(1000, 7))}, args);
    // The call views the bytes of `args`, which must therefore outlive the sending loop.
    const msg::Call call{.viewId = 1,
                         .method = "RPCLoad",
                         .target = room::CallTarget::Others,
                         .targetMember = 0,
                         .args = args.span()};
    // 200 calls a second of 1 KB: inside the sender's rate limit, far more than the stalled
    // client's window lets through.
    int sent = 0;
    double nextSend = Seconds();
    const bool closed = PumpUntil(10, [&] {
        // Sends what is due by the clock: after a turn of 20 ms it catches up with about four
        // calls. The cap of 2000 is what ten seconds at one per 5 ms come to.
        for (; Seconds() >= nextSend && sent < 2000; nextSend += 0.005, ++sent) sender.Send(call);
        return server->stats().members == 2;
    });
    ASSERT_TRUE(closed) << "the stalled client was never closed; " << sent << " calls sent";
    EXPECT_GT(sent, 64) << "closed before its queue could pass the limit";
    EXPECT_EQ(server->stats().peers, 2u);

    // The reader got every call and saw the stalled member leave; the stalled one, once it
    // reads again, is told by ENet's goodbye why it was closed.
    EXPECT_TRUE(PumpUntil(5,
                          [&] {
                              // Equality with `sent` shows that closing the stalled member neither
                              // lost nor repeated a call for the others.
                              return reader.Count(MessageType::CallEvent) ==
                                         static_cast<size_t>(sent) &&
                                     reader.Count(MessageType::MemberLeft) == 1;
                          }))
        << reader.Count(MessageType::CallEvent) << " of " << sent << " calls";
    stalled.reading = true;
    EXPECT_TRUE(PumpUntil(10, [&] { return stalled.closed; }));
    EXPECT_EQ(stalled.closeData, static_cast<uint32_t>(room::DisconnectCause::ConnectionLost));
    EXPECT_FALSE(reader.closed);
    EXPECT_FALSE(sender.closed);
}

TEST_F(EnetBacklogTest, AMessageOverTheTransportLimitClosesItsSenderWithTheReason) {
    Client& big = Join("big", true);
    Client& other = Join("other", false);
    // Garbage of 1.5 MiB: ENet would drop its fragments without a word and leave the sender
    // resending them until its connection timed out.
    std::vector<uint8_t> bytes(3 << 19, 0xc1);
    // Sent straight through ENet, because Client::Send would encode a proper message. The size is
    // 3 * 2^19 = 1572864 bytes.
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    ASSERT_EQ(enet_peer_send(big.peer, 0, packet), 0);
    EXPECT_TRUE(PumpUntil(5, [&] { return big.Count(MessageType::Disconnect) == 1; }))
        << "the sender was not told";
    // Being told is not yet being gone: the member must also leave the room, and the ENet
    // connection must close.
    EXPECT_TRUE(PumpUntil(5, [&] { return server->stats().members == 1; }));
    EXPECT_TRUE(PumpUntil(5, [&] { return big.closed; }));
    EXPECT_FALSE(other.closed);
}

}  // namespace
}  // namespace quillet::roomd
