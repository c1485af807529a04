/*
 * Drives groups of simulated clients over plain UDP through a relay, measuring how many datagrams
 * come back and how late. Each worker owns a range of rooms and runs one polling loop: it repeats
 * joins until they are answered, drains its sockets, then sends whatever is due. A room starts
 * sending only once all its members have joined. The coordinator sets the phase times in the
 * shared state and reads room counts from it, while deliveries and latency go to the worker's own
 * result.
 */
#include "RelayLoad.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace quillet::bench {

namespace {

// Datagram: u32 room, u8 slot, u8 kind, payload (sequence number, send time in us, measured
// flag, padding): what bench/udp-relay reads.
constexpr size_t kHeaderBytes = 6;
constexpr uint8_t kJoin = 0;
constexpr uint8_t kData = 1;
// The fields are unaligned (bytes 6, 14 and 22 of the datagram), hence the memcpy calls. They take
// 17 bytes, so the payload must be at least that long.
constexpr size_t kSeqAt = kHeaderBytes;
constexpr size_t kTimeAt = kHeaderBytes + 8;
constexpr size_t kFlagAt = kHeaderBytes + 16;
constexpr int kClientsPerSocket = 32;  // as roomd-load's ENet hosts: 32 clients per address
constexpr int kAddresses = 253;
// UDP may drop a join or its answer, so an unanswered one is repeated every 200 ms.
constexpr int64_t kJoinRetryMicros = 200'000;

struct RelayClient {
    int socket = 0;  // index into the worker's sockets
    int room = 0;
    int slot = 0;
    bool joined = false;
    // Zero makes the first join due at once.
    int64_t nextJoin = 0;
    // Zero means not scheduled yet; SendDue then picks a staggered start.
    int64_t nextSend = 0;
    uint64_t seq = 0;
};

class RelayWorker {
public:
    RelayWorker(const RoomLoadConfig& config, int firstRoom, int rooms, LoadShared& shared,
                WorkerResult& result)
        : config_(config), shared_(shared), result_(result), firstRoom_(firstRoom) {
        joinedPerRoom_.assign(static_cast<size_t>(rooms), 0);
        // Clients are laid out room by room in slot order; OnJoined computes a client's index from
        // that.
        for (int r = 0; r < rooms; ++r) {
            for (int s = 0; s < config.membersPerRoom; ++s) {
                const int local = static_cast<int>(clients_.size());
                // 70 clients make three sockets, holding 32, 32 and 6.
                clients_.push_back({.socket = local / kClientsPerSocket, .room = r, .slot = s});
            }
        }
        // One buffer serves every send: the padding is written once, and later only the header and
        // stamps change.
        datagram_.assign(kHeaderBytes + static_cast<size_t>(config.payloadBytes), 0x5a);
    }

    // Also closes the sockets already opened when Run gives up halfway.
    ~RelayWorker() {
        for (int fd : sockets_) close(fd);
    }

    void Run() {
        if (clients_.empty()) return;
        server_.sin_family = AF_INET;
        server_.sin_port = htons(config_.port);
        inet_pton(AF_INET, config_.host.c_str(), &server_.sin_addr);
        const int socketCount = clients_.back().socket + 1;
        // Continues the address numbering across workers: first room 16 with 4 members each is
        // client 64, so address index 2 and 127.0.0.4.
        const int firstAddress = firstRoom_ * config_.membersPerRoom / kClientsPerSocket;
        for (int s = 0; s < socketCount; ++s) {
            const int fd = socket(AF_INET, SOCK_DGRAM, 0);
            if (fd < 0) return Fail("cannot open a UDP socket");
            // Stored before the bind, so that a failed bind still leaves it to the destructor.
            sockets_.push_back(fd);
            const int buffer = 1 << 20;
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
            // Receive reads until nothing is left, which on a blocking socket would stall the
            // loop.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            // The port stays 0, so the system picks a free one and workers can share an address.
            sockaddr_in from{};
            from.sin_family = AF_INET;
            const std::string ip = fmt::format("127.0.0.{}", 2 + (firstAddress + s) % kAddresses);
            inet_pton(AF_INET, ip.c_str(), &from.sin_addr);
            if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
                return Fail("cannot bind a UDP socket on " + ip);
        }
        const int64_t setupUntil =
            MonotonicMicros() + static_cast<int64_t>(config_.setupTimeout * 1e6);
        for (;;) {
            const int64_t now = MonotonicMicros();
            const int64_t stopAt = shared_.stopAt.load();
            if (shared_.abort || (stopAt != 0 && now >= stopAt)) break;
            // Ten seconds of grace after setup for a stop time to be set, so the thread cannot run
            // forever.
            if (stopAt == 0 && now > setupUntil + 10'000'000) break;  // coordinator gone
            if (now < setupUntil) SendJoins(now);
            if (now >= setupUntil) FailUnready();
            Receive();
            SendDue(now);
            // At least 1 us, so a poll setting of 0 still yields the core.
            std::this_thread::sleep_for(std::chrono::microseconds(std::max(config_.pollMicros, 1)));
        }
    }

private:
    void Fail(std::string problem) {
        ++result_.unexpected;
        if (result_.firstProblem.empty()) result_.firstProblem = std::move(problem);
    }

    // Writes the header over the shared buffer, so SendDue must have put its stamps in first. The
    // send's result is not checked: a lost join is retried, and lost data shows as delivered
    // falling short of expected.
    void Put(const RelayClient& c, uint8_t kind) {
        const auto number = static_cast<uint32_t>(firstRoom_ + c.room);
        std::memcpy(datagram_.data(), &number, sizeof number);
        datagram_[4] = static_cast<uint8_t>(c.slot);
        datagram_[5] = kind;
        sendto(sockets_[static_cast<size_t>(c.socket)], datagram_.data(), datagram_.size(), 0,
               reinterpret_cast<const sockaddr*>(&server_), sizeof server_);
    }

    void SendJoins(int64_t now) {
        for (RelayClient& c : clients_) {
            if (c.joined || c.nextJoin > now) continue;
            c.nextJoin = now + kJoinRetryMicros;
            Put(c, kJoin);
        }
    }

    void FailUnready() {
        // The loop calls this on every pass after setup, but a room may be counted as failed only
        // once.
        if (failedUnready_) return;
        failedUnready_ = true;
        for (int ready : joinedPerRoom_) {
            if (ready < config_.membersPerRoom) shared_.roomsFailed.fetch_add(1);
        }
    }

    void Receive() {
        // A longer datagram would be cut to 2048 bytes and then miss the size check for data, so
        // header and payload must fit.
        std::array<uint8_t, 2048> in{};
        for (int fd : sockets_) {
            for (;;) {
                const ssize_t got = recv(fd, in.data(), in.size(), 0);
                // Normally just means the socket is empty; any other error also ends this socket's
                // turn until the next pass.
                if (got < 0) break;
                if (got < static_cast<ssize_t>(kHeaderBytes)) continue;
                uint32_t number = 0;
                std::memcpy(&number, in.data(), sizeof number);
                // From the global room number to this worker's index: with first room 100, number
                // 103 is room 3. The range checks below guard the indexing in OnJoined.
                const int room = static_cast<int>(number) - firstRoom_;
                if (room < 0 || room >= static_cast<int>(joinedPerRoom_.size()) ||
                    in[4] >= config_.membersPerRoom) {
                    Fail("a datagram for no client of this thread");
                    continue;
                }
                if (in[5] == kJoin) {
                    OnJoined(room, in[4]);
                } else if (in[5] == kData && got == static_cast<ssize_t>(datagram_.size())) {
                    OnData(in.data());
                }
            }
        }
    }

    void OnJoined(int room, int slot) {
        RelayClient& c = clients_[static_cast<size_t>(room * config_.membersPerRoom + slot)];
        // A repeated join can be answered twice; counting it again would make the room look full
        // too early.
        if (c.joined) return;
        c.joined = true;
        // Equality holds once per room, as each client adds one.
        if (++joinedPerRoom_[static_cast<size_t>(room)] == config_.membersPerRoom)
            shared_.roomsReady.fetch_add(1);
    }

    void OnData(const uint8_t* data) {
        // The sender set this flag, so a measured datagram counts even if it arrives after the
        // window.
        if (data[kFlagAt] == 0) return;  // warm-up
        int64_t sentAt = 0;
        std::memcpy(&sentAt, data + kTimeAt, sizeof sentAt);
        ++result_.delivered;
        // Both ends read the same monotonic clock, so the difference needs no correction.
        result_.latency.Record(MonotonicMicros() - sentAt);
    }

    void SendDue(int64_t now) {
        const int64_t from = shared_.sendFrom.load();
        const int64_t until = shared_.measureUntil.load();
        if (from == 0 || now < from || now >= until) return;
        const auto period = static_cast<int64_t>(1e6 / config_.hz);
        const int64_t measureFrom = shared_.measureFrom.load();
        for (size_t i = 0; i < clients_.size(); ++i) {
            RelayClient& c = clients_[i];
            // A member still missing would make the expected count too high.
            if (joinedPerRoom_[static_cast<size_t>(c.room)] < config_.membersPerRoom) continue;
            // Spreads the first sends over one period so that clients do not all fire together. At
            // 20 Hz the period is 50000: client 3 starts at 23757 and client 7 at 55433 - 50000 =
            // 5433.
            if (c.nextSend == 0) c.nextSend = from + static_cast<int64_t>(i * 7919 % period);
            if (c.nextSend > now) continue;
            // Due at 100000 with now at 180000, it is 80000 late, so it sends once and is next due
            // at 230000. Only 30000 late, it would keep its rhythm and be due at 150000.
            if (now - c.nextSend > period) c.nextSend = now;
            c.nextSend += period;
            // Read afresh for each client, so time spent on earlier clients in this pass does not
            // count as latency.
            const int64_t sentAt = MonotonicMicros();
            const bool measured = sentAt >= measureFrom && sentAt < until;
            ++c.seq;
            std::memcpy(datagram_.data() + kSeqAt, &c.seq, sizeof c.seq);
            std::memcpy(datagram_.data() + kTimeAt, &sentAt, sizeof sentAt);
            datagram_[kFlagAt] = measured ? 1 : 0;
            Put(c, kData);
            if (measured) {
                ++result_.callsSent;
                // One copy for each other member: a room of 4 expects 3.
                result_.expected += static_cast<uint64_t>(config_.membersPerRoom - 1);
            }
        }
    }

    const RoomLoadConfig& config_;
    LoadShared& shared_;
    WorkerResult& result_;
    int firstRoom_ = 0;
    std::vector<RelayClient> clients_;
    // Answered joins by local room index; a room is full when this reaches membersPerRoom.
    std::vector<int> joinedPerRoom_;
    std::vector<int> sockets_;
    std::vector<uint8_t> datagram_;
    sockaddr_in server_{};
    bool failedUnready_ = false;
};

}  // namespace

void RunRelayWorker(const RoomLoadConfig& config, int firstRoom, int rooms, LoadShared& shared,
                    WorkerResult& result) {
    // The worker is a temporary, so its sockets are closed before this returns.
    RelayWorker(config, firstRoom, rooms, shared, result).Run();
}

}  // namespace quillet::bench
