// udp-relay: the simplest room relay there is, for comparison only. Rooms of up to eight
// members; every datagram a member sends is read with one recvfrom and passed on to each other
// member with one sendto: no reliability, no ordering, no batching. roomd-load --relay drives it.
//
// Datagram: u32 room, u8 slot, u8 kind, then the payload. Kind 0 joins (the relay answers it
// with the same datagram), kind 1 is relayed to the room's other members as it is.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include <CLI/CLI.hpp>

#include "server/common/StopSignal.h"

namespace {

constexpr size_t kSlots = 8;
constexpr size_t kHeaderBytes = 6;
constexpr uint8_t kJoin = 0;
constexpr uint8_t kData = 1;

struct RelayRoom {
    std::array<sockaddr_in, kSlots> members{};
    std::array<bool, kSlots> present{};
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"udp-relay: one recvfrom and one sendto per datagram, for comparison (loopback)"};
    int port = 0;
    app.add_option("--port", port, "UDP port on 127.0.0.1; 0 takes a free one")
        ->check(CLI::Range(0, 65535));
    CLI11_PARSE(app, argc, argv);
    quillet::server::StopSignal::Install();

    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        std::perror("udp-relay: socket");
        return 1;
    }
    // As deep as the room server's socket buffers, so both meet bursts alike.
    const int buffer = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    timeval wake{.tv_sec = 0, .tv_usec = 100'000};  // to see a stop request
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake);
    sockaddr_in bind{};
    bind.sin_family = AF_INET;
    bind.sin_port = htons(static_cast<uint16_t>(port));
    bind.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof bind;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&bind), sizeof bind) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&bind), &length) != 0) {
        std::perror("udp-relay: bind");
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(ntohs(bind.sin_port)));
    std::fflush(stdout);

    std::unordered_map<uint32_t, RelayRoom> rooms;
    std::array<uint8_t, 2048> datagram{};
    while (!quillet::server::StopSignal::Requested()) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = recvfrom(fd, datagram.data(), datagram.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < static_cast<ssize_t>(kHeaderBytes)) continue;  // a timeout or a runt
        uint32_t number = 0;
        std::memcpy(&number, datagram.data(), sizeof number);
        const uint8_t slot = datagram[4];
        const uint8_t kind = datagram[5];
        if (slot >= kSlots) continue;
        if (kind == kJoin) {
            RelayRoom& room = rooms[number];
            room.members[slot] = from;
            room.present[slot] = true;
            sendto(fd, datagram.data(), static_cast<size_t>(got), 0,
                   reinterpret_cast<const sockaddr*>(&from), sizeof from);
            continue;
        }
        if (kind != kData) continue;
        auto it = rooms.find(number);
        if (it == rooms.end()) continue;
        const RelayRoom& room = it->second;
        for (size_t other = 0; other < kSlots; ++other) {
            if (other == slot || !room.present[other]) continue;
            sendto(fd, datagram.data(), static_cast<size_t>(got), 0,
                   reinterpret_cast<const sockaddr*>(&room.members[other]),
                   sizeof room.members[other]);
        }
    }
    close(fd);
    return 0;
}
