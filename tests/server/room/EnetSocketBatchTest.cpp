// The batched socket layer under the server's ENet host: real UDP sockets on loopback.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/room/EnetServerTransport.h"
#include "server/room/EnetSocketBatch.h"

namespace quillet::roomd {
namespace {

using Bytes = std::vector<uint8_t>;

// A UDP socket on loopback that owns its descriptor. Port 0 in the zeroed address lets the system
// choose a free port, so tests running side by side do not collide.
struct Socket {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    Socket() {
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        // Reads back the port the system chose; until then `address` holds 0 and nobody could send
        // to it.
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    }
    ~Socket() { close(fd); }
    // ENet keeps the host in network byte order but the port in the machine's own order, so the
    // port alone is converted.
    ENetAddress Enet() const { return {address.sin_addr.s_addr, ntohs(address.sin_port)}; }
    /// Every datagram waiting, in order.
    std::vector<Bytes> Drain() const {
        std::vector<Bytes> got;
        Bytes buffer(8192);
        for (;;) {
            // Does not block: an empty queue gives -1, which ends the loop. A datagram of zero
            // bytes gives 0 and is kept as an empty entry.
            const ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n < 0) return got;
            got.emplace_back(buffer.begin(), buffer.begin() + n);
        }
    }
};

// ENet datagrams by hand: a 2-byte peer id with flags, a sent time when reliable commands ride.
Bytes Header(uint16_t peer, bool sentTime) {
    // The flags share the 16 bits with the peer id. Peer 5 with a sent time is 0x8005, written
    // high byte first as 80 05 and followed by two bytes of time.
    const uint16_t head = peer | (sentTime ? ENET_PROTOCOL_HEADER_FLAG_SENT_TIME : 0);
    if (!sentTime) return {uint8_t(head >> 8), uint8_t(head)};
    return {uint8_t(head >> 8), uint8_t(head), 0x12, 0x34};
}
// Eight bytes: command, channel, the command's own sequence number, the sequence number
// acknowledged, and the sent time returned. Ack(9) has 00 09 in the fifth and sixth bytes.
Bytes Ack(uint16_t sequence) {
    return {ENET_PROTOCOL_COMMAND_ACKNOWLEDGE,
            0,
            0,
            1,
            uint8_t(sequence >> 8),
            uint8_t(sequence),
            0x56,
            0x78};
}
// Six bytes of command header with the payload length high byte first, then the payload. For 40
// bytes the length is 00 28 and the command is 46 bytes long.
Bytes Reliable(uint8_t fill, size_t payload) {
    constexpr int kCommand =
        int(ENET_PROTOCOL_COMMAND_SEND_RELIABLE) | int(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
    Bytes out{uint8_t(kCommand), 0, 0, 2, uint8_t(payload >> 8), uint8_t(payload)};
    out.insert(out.end(), payload, fill);
    return out;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The cases run from datagrams that may be joined to those that must stay apart. Joining puts the
// held acknowledgements right behind the header of the datagram that has reliable commands, since
// its sent time is needed for them.
TEST(EnetSocketBatchTest, AcknowledgementsRideInTheSamePeersDatagramWhenTheyFit) {
    // 2 + 8 + 8 = 18 bytes, against 4 + 46 = 50 for the data. Joined they need one header, so 4 +
    // 16 + 46 = 66 bytes.
    const Bytes acks = Cat({Header(5, false), Ack(1), Ack(2)});
    const Bytes data = Cat({Header(5, true), Reliable(0xaa, 40)});
    struct Case {
        const char* name;
        std::vector<Bytes> sent;
        std::vector<Bytes> expected;
        // Cases that leave it out have ample room. With data.size() + 4 = 54 each datagram fits
        // alone, but the 66 bytes of both do not.
        size_t mtu = 1400;
    };
    // Two cases turn on header bits: 0x1000 changes the session, so acknowledgements of one
    // session must not ride in a datagram of another, and in a compressed datagram the commands
    // cannot be told apart to insert anything.
    const std::vector<Case> cases = {
        {"acks, then data: data's header, the acks, its commands",
         {acks, data},
         {Cat({Header(5, true), Ack(1), Ack(2), Reliable(0xaa, 40)})}},
        {"data, then acks: the acks before the data",
         {Cat({Header(5, true), Ack(9), Reliable(0xaa, 40)}), acks},
         {Cat({Header(5, true), Ack(1), Ack(2), Ack(9), Reliable(0xaa, 40)})}},
        {"acks and acks",
         {acks, Cat({Header(5, false), Ack(3)})},
         {Cat({Header(5, false), Ack(1), Ack(2), Ack(3)})}},
        {"another peer at the same address",
         {acks, Cat({Header(6, true), Reliable(1, 4)})},
         {acks, Cat({Header(6, true), Reliable(1, 4)})}},
        {"another session of the same peer",
         {acks, Cat({Header(5 | 0x1000, true), Reliable(1, 4)})},
         {acks, Cat({Header(5 | 0x1000, true), Reliable(1, 4)})}},
        {"both carry reliable commands", {data, data}, {data, data}},
        {"a compressed datagram",
         {acks, Cat({Header(5 | ENET_PROTOCOL_HEADER_FLAG_COMPRESSED, false), Bytes(9, 3)})},
         {acks, Cat({Header(5 | ENET_PROTOCOL_HEADER_FLAG_COMPRESSED, false), Bytes(9, 3)})}},
        {"together over the MTU", {acks, data}, {acks, data}, data.size() + 4},
        {"one longer than the MTU goes out alone",
         {acks, Cat({Header(5, true), Reliable(2, 100)})},
         {acks, Cat({Header(5, true), Reliable(2, 100)})},
         64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New sockets for each case, so that a datagram left over from one cannot be read in the
        // next.
        Socket from, to;
        EnetSocketBatch batch(from.fd, c.mtu);
        const ENetAddress address = to.Enet();
        {
            // While the scope lives, ENet's socket calls on this descriptor go to the batch. It
            // ends before SendHeld, which shows that held datagrams outlive the scope.
            EnetSocketBatch::Scope route(batch);
            for (const Bytes& d : c.sent) {
                ENetBuffer buffer{const_cast<uint8_t*>(d.data()), d.size()};
                // ENet's own call: held, so it reports the bytes as sent.
                EXPECT_EQ(enet_socket_send(from.fd, &address, &buffer, 1), int(d.size()));
            }
        }
        // Sends what is still held. Without it a datagram waiting for a partner to join would not
        // reach the receiver.
        batch.SendHeld();
        // Comparing the list checks the bytes, the number of datagrams and their order together.
        EXPECT_EQ(to.Drain(), c.expected);
    }
}

TEST(EnetSocketBatchTest, ReadsInBatchesSkippingWhatIsTooLongAndSendsOtherSocketsAtOnce) {
    Socket server, client, other;
    EnetSocketBatch batch(server.fd, 1400);
    // The middle one is longer than the 100-byte buffer used below, while its neighbours fit.
    const Bytes small(20, 1), big(300, 2), last(30, 3);
    for (const Bytes* d : {&small, &big, &last})
        sendto(client.fd, d->data(), d->size(), 0, reinterpret_cast<sockaddr*>(&server.address),
               sizeof server.address);
    EnetSocketBatch::Scope route(batch);
    Bytes buffer(100);
    ENetBuffer into{buffer.data(), buffer.size()};
    ENetAddress sender{};
    ASSERT_EQ(enet_socket_receive(server.fd, &sender, &into, 1), int(small.size()));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 20), small);
    EXPECT_EQ(sender.host, client.address.sin_addr.s_addr);
    EXPECT_EQ(sender.port, ntohs(client.address.sin_port));
    // The second read must give the 30-byte datagram: the 300-byte one is passed over within the
    // same call, neither cut to 100 bytes nor reported as an error that would stop the reading.
    ASSERT_EQ(enet_socket_receive(server.fd, &sender, &into, 1), int(last.size()));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 30), last);
    // 0 means that nothing is waiting, which is how ENet's receive loop knows to stop.
    EXPECT_EQ(enet_socket_receive(server.fd, &sender, &into, 1), 0);
    // The skipped datagram is counted too, for it was taken from the socket: 20, 300 and 30 bytes
    // make three.
    EXPECT_EQ(batch.counts().datagramsReceived, 3u);
    EXPECT_FALSE(batch.HasUnread());

    // A socket the scope does not route is ENet's as before: sent at once.
    const ENetAddress to = other.Enet();
    ENetBuffer out{const_cast<uint8_t*>(small.data()), small.size()};
    // The scope is still alive here, but it routes the server's descriptor and this is the
    // client's.
    EXPECT_EQ(enet_socket_send(client.fd, &to, &out, 1), int(small.size()));
    EXPECT_EQ(other.Drain(), std::vector<Bytes>{small});
}

// The server tells how far behind it is from what it reads: a datagram that sat in the socket
// while the server was not reading counts as long as it sat there, however the read came.
TEST(EnetSocketBatchTest, WhatABatchReadsTellsHowLongItWaitedInTheSocket) {
    Socket stamped, plain, client;
    const int on = 1;
    // Asks the kernel to stamp arriving datagrams. The plain socket goes without, so the two
    // batches differ in nothing else.
    ASSERT_EQ(setsockopt(stamped.fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on), 0);
    EnetSocketBatch stampedBatch(stamped.fd, 1400), plainBatch(plain.fd, 1400);
    const Bytes datagram(20, 7);
    for (const Socket* to : {&stamped, &plain})
        sendto(client.fd, datagram.data(), datagram.size(), 0,
               reinterpret_cast<const sockaddr*>(&to->address), sizeof to->address);
    // Both datagrams are already in their sockets, so this sleep becomes their waiting time.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Bytes buffer(100);
    ENetBuffer into{buffer.data(), buffer.size()};
    for (EnetSocketBatch* batch : {&stampedBatch, &plainBatch}) {
        // One scope for each batch, ended before the next begins, so a read goes to the batch of
        // its own descriptor.
        EnetSocketBatch::Scope route(*batch);
        const int fd = batch == &stampedBatch ? stamped.fd : plain.fd;
        ASSERT_EQ(enet_socket_receive(fd, nullptr, &into, 1), int(datagram.size()));
    }
    // 5 ms of slack below the 60 ms slept. A missing figure becomes 0 and fails the check as well.
    EXPECT_GE(stampedBatch.TakeReadWaited().value_or(0), 0.055);
    EXPECT_EQ(stampedBatch.TakeReadWaited(), std::nullopt);  // told once
    EXPECT_EQ(plainBatch.TakeReadWaited(), std::nullopt);    // no stamps, no figure
}

// Steady time, for the deadline of the loop and for the transport's Poll.
double Seconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Keeps a copy of each message and sends the bytes back on the channel they came by. The test can
// then compare what the server received with what the client got back.
class Echo final : public ServerTransportHandler {
public:
    explicit Echo(EnetServerTransport& transport) : transport_(transport) {}
    void OnPeerConnected(PeerId peer, double) override { peers.push_back(peer); }
    void OnPeerMessage(PeerId peer, room::Channel channel, std::span<const uint8_t> bytes,
                       double) override {
        received.emplace_back(bytes.begin(), bytes.end());
        // Called from within Poll, so the echo is queued there and goes out with the Flush that
        // follows in the test's loop.
        transport_.Send(peer, channel, bytes);
    }
    void OnPeerDisconnected(PeerId, double) override {}
    std::vector<PeerId> peers;
    std::vector<Bytes> received;

private:
    EnetServerTransport& transport_;
};

// libenet reaches the socket through our definitions: what the server's host reads and sends
// goes through the batch, and reliable messages arrive whole and in order both ways.
TEST(EnetSocketBatchTest, TheServersHostReadsAndSendsThroughTheBatch) {
    std::string error;
    // Port 0 again lets the system choose, and the client asks the transport for the result.
    auto transport = EnetServerTransport::Open("127.0.0.1", 0, 4, 1 << 20, error);
    ASSERT_TRUE(transport) << error;
    Echo echo(*transport);
    ENetHost* client = enet_host_create(nullptr, 1, room::kChannelCount, 0, 0);
    ASSERT_TRUE(client);
    ENetAddress server{};
    enet_address_set_host_ip(&server, "127.0.0.1");
    server.port = transport->port();
    ENetPeer* peer = enet_host_connect(client, &server, room::kChannelCount, 0);
    std::vector<Bytes> echoed;
    bool connected = false;
    int sent = 0;
    constexpr int kMessages = 300;
    // The deadline keeps a lost message from hanging the test: the loop ends and the count below
    // fails.
    const double until = Seconds() + 10;
    while (echoed.size() < kMessages && Seconds() < until) {
        if (connected && sent < kMessages) {
            // At most 30 messages a turn, from the moment the connection stands, so the 300 need
            // ten turns or more. Sizes run from 1 byte for message 0 to 2991 for message 299.
            for (int i = 0; i < 30 && sent < kMessages; ++i, ++sent) {
                // Up to 3 KB: some go in fragments.
                Bytes message(static_cast<size_t>(sent * 10 + 1), static_cast<uint8_t>(sent));
                enet_peer_send(
                    peer, 0,
                    enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
            }
        }
        ENetEvent event;
        while (enet_host_service(client, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
            // Copied before the packet is destroyed, as the data goes with it.
            echoed.emplace_back(event.packet->data, event.packet->data + event.packet->dataLength);
            enet_packet_destroy(event.packet);
        }
        // Poll hands the messages to the echo and Flush sends its answers, so the client finds
        // them on its next turn.
        transport->Wait(0.001);
        transport->Poll(Seconds(), echo);
        transport->Flush();
    }
    // Asserted because the loop below indexes up to kMessages and the deadline may have left
    // fewer.
    ASSERT_EQ(echoed.size(), size_t(kMessages));
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_EQ(echoed[i].size(), size_t(i * 10 + 1)) << i;
        // The fill byte wraps at 256, so message 256 is filled with 0 like message 0. The size
        // tells those two apart.
        EXPECT_EQ(echoed[i][0], uint8_t(i)) << i;
    }
    // The spot checks above look at length and first byte; this compares the full contents and the
    // order in both directions.
    EXPECT_EQ(echo.received, echoed);
    const auto& counts = transport->socketCounts();
    EXPECT_GT(counts.datagramsReceived, 0u);
    EXPECT_GT(counts.datagramsSent, 0u);
    // Fewer calls than datagrams proves that some calls carried several. Sending them one at a
    // time would make the two numbers equal.
    EXPECT_LT(counts.sendCalls, counts.datagramsSent);
    // Drops the connection without telling the server, which needs no more turns of the loop, and
    // then the host is freed with its peer.
    enet_peer_reset(peer);
    enet_host_destroy(client);
}

}  // namespace
}  // namespace quillet::roomd
