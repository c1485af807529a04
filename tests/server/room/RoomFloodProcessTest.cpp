// quillet-roomd under floods from other addresses on the loopback, with a real client beside them.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/ChildProcess.h"

namespace quillet {
namespace {

using test::ChildProcess;
using test::ExecutablePath;
using Clock = std::chrono::steady_clock;

/// A quillet-roomd on a free port of 127.0.0.1.
struct Server {
    ChildProcess process;
    uint16_t port = 0;

    explicit Server(std::vector<std::string> extra = {})
        : process(ExecutablePath("quillet-roomd"), Args(std::move(extra))) {
        auto listening = process.ReadLine(10);
        if (listening && listening->rfind("listening on 127.0.0.1:", 0) == 0)
            port = static_cast<uint16_t>(std::stoi(listening->substr(listening->rfind(':') + 1)));
    }
    ~Server() {
        process.Signal(SIGTERM);
        process.Wait(10);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port); }

private:
    static std::vector<std::string> Args(std::vector<std::string> extra) {
        // Floods make it lag on purpose: admission control stays out of these tests.
        std::vector<std::string> args = {"--port",      "0",     "--stats-seconds",    "0",
                                         "--log-level", "error", "--admission-lag-ms", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
};

/// Runs `body` on a thread until the flood is destroyed.
class Flood {
public:
    template <typename Body>
    explicit Flood(Body body) : thread_([this, body] { body(stop_); }) {}
    ~Flood() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

/// Connections from one other address that never say hello, made again whenever dropped.
void SilentConnections(const std::atomic<bool>& stop, uint16_t port, const char* from,
                       size_t count) {
    ASSERT_EQ(enet_initialize(), 0);
    ENetAddress bind;
    enet_address_set_host_ip(&bind, from);
    bind.port = 0;
    ENetHost* host = enet_host_create(&bind, count, 2, 0, 0);
    ASSERT_NE(host, nullptr);
    ENetAddress server;
    enet_address_set_host_ip(&server, "127.0.0.1");
    server.port = port;
    for (size_t i = 0; i < count; ++i) enet_host_connect(host, &server, 2, 0);
    while (!stop) {
        ENetEvent event;
        while (enet_host_service(host, &event, 5) > 0) {
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) enet_host_connect(host, &server, 2, 0);
        }
    }
    enet_host_destroy(host);
    enet_deinitialize();
}

/// Random datagrams from another address, `perSecond` of them.
void Garbage(const std::atomic<bool>& stop, uint16_t port, const char* from, int perSecond) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    inet_pton(AF_INET, from, &self.sin_addr);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&self), sizeof self), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint32_t x = 2463534242u;
    std::vector<uint8_t> datagram(1400);
    const auto start = Clock::now();
    for (uint64_t sent = 0; !stop;) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        for (; sent < static_cast<uint64_t>(elapsed * perSecond); ++sent) {
            datagram.resize(8 + sent % 1200);
            for (auto& b : datagram) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                b = static_cast<uint8_t>(x);
            }
            sendto(s, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                   sizeof to);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    close(s);
}

TEST(RoomFloodProcessTest, ConnectionsFromOneAddressLeaveRoomForARealClient) {
    // Room for 40 users (and a few more connections); one address tries to take 120.
    Server server({"--max-ccu", "40"});
    ASSERT_GT(server.port, 0);
    Flood flood([&](const std::atomic<bool>& stop) {
        SilentConnections(stop, server.port, "127.0.0.2", 120);
    });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (int probe = 0; probe < 2; ++probe) {
        ChildProcess real(ExecutablePath("quillet-roomctl"),
                          {"--server", server.address(), "--create", "--seconds", "0.2"});
        EXPECT_TRUE(real.Await("joined", 15)) << "probe " << probe;
        EXPECT_EQ(real.Wait(10), 0) << "probe " << probe;
        std::this_thread::sleep_for(std::chrono::seconds(2));  // past the hello deadline
    }
}

TEST(RoomFloodProcessTest, AGarbageFloodDropsNoConnectedClient) {
    // A slow tick (20 ms between polls), so that what one poll takes in decides whether the
    // server keeps up with the flood.
    Server server({"--tick-ms", "20"});
    ASSERT_GT(server.port, 0);
    ChildProcess member(ExecutablePath("quillet-roomctl"),
                        {"--server", server.address(), "--create", "--seconds", "8"});
    ASSERT_TRUE(member.Await("joined", 10));
    {
        Flood flood(
            [&](const std::atomic<bool>& stop) { Garbage(stop, server.port, "127.0.0.3", 45000); });
        // A newcomer gets in while the flood goes on.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ChildProcess newcomer(ExecutablePath("quillet-roomctl"),
                              {"--server", server.address(), "--seconds", "0.5"});
        EXPECT_TRUE(newcomer.Await("joined", 10));
        EXPECT_EQ(newcomer.Wait(10), 0);
        std::this_thread::sleep_for(std::chrono::seconds(5));
    }
    EXPECT_FALSE(member.Await("disconnected", 5)) << "the member lost its connection";
    EXPECT_EQ(member.Wait(10), 0);
}

}  // namespace
}  // namespace quillet
