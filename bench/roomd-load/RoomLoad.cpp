#include "RoomLoad.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "services/room/wire/MessageCodec.h"
#include "services/room/wire/RoomCodes.h"
#include "services/room/wire/ValueCodec.h"

namespace quillet::bench {

namespace msg = room::msg;
using msg::MessageType;

int64_t MonotonicMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// Payload layout: sequence number, send time (us), measured flag, padding.
constexpr size_t kSeqAt = 0;
constexpr size_t kTimeAt = 8;
constexpr size_t kFlagAt = 16;
constexpr int kMaxConnecting = 64;  // connection attempts in flight per thread
constexpr int32_t kSceneView = 1;   // calls on a scene view need no object
// The server takes at most this many connections from one address by default: the clients are
// spread over hosts of their own on 127.0.0.2 to 127.0.0.254.
constexpr size_t kClientsPerAddress = 32;
constexpr int kAddresses = 253;
// A join that found no room yet (the directory has not heard of its creation): asked again.
constexpr int64_t kRetryMicros = 50'000;

enum class ClientState { Idle, Connecting, Greeting, WaitingForRoom, Joining, Joined, Failed };

struct Client {
    ENetPeer* peer = nullptr;
    size_t host = 0;  // index of the ENet host (and source address) it connects from
    int room = 0;     // local room index
    int slot = 0;     // 0 creates the room
    size_t door = 0;  // the server it enters by
    ClientState state = ClientState::Idle;
    // Where it connects: its door, or the server a redirect sent it to with a seat there.
    ENetAddress target{};
    std::string roomName{};
    std::string seat{};
    int64_t retryAt = 0;  // WaitingForRoom: ask again from here
    int64_t nextSend = 0;
    uint64_t seq = 0;
    bool shed = false;  // let go by the server as full once its room had formed
};

struct LoadRoom {
    int32_t number = 0;  // global room number, the lobby property the joiners match on
    bool created = false;
    bool ready = false;
    bool failed = false;
    int joined = 0;
    int shed = 0;  // members the server let go as full: no longer owed deliveries
};

class Worker {
public:
    Worker(const RoomLoadConfig& config, int firstRoom, int rooms, LoadShared& shared,
           WorkerResult& result)
        : config_(config),
          shared_(shared),
          result_(result),
          reader_(limits_, limits_.maxEventBytes) {
        firstRoom_ = firstRoom;
        const size_t first =
            static_cast<size_t>(firstRoom) * static_cast<size_t>(config.membersPerRoom);
        for (int r = 0; r < rooms; ++r) {
            rooms_.push_back({.number = static_cast<int32_t>(firstRoom + r)});
            for (int s = 0; s < config.membersPerRoom; ++s) {
                // By the client's number over every worker, so that 32 clients at most share
                // an address whichever worker they belong to.
                const size_t global = first + clients_.size();
                // A room's members enter by different doors: matchmaking brings them together.
                const size_t doors = std::max<size_t>(1, config.doors.size());
                clients_.push_back(
                    {.host = global / kClientsPerAddress - first / kClientsPerAddress,
                     .room = r,
                     .slot = s,
                     .door = static_cast<size_t>(firstRoom + r + s) % doors});
            }
        }
        room::Bytes payload(static_cast<size_t>(config.payloadBytes), 0x5a);
        room::WireBuffer encoded;
        room::EncodeValueArray(room::ValueArray{room::Value(std::move(payload))}, encoded);
        args_ = encoded.release();
        payloadAt_ = args_.size() - static_cast<size_t>(config.payloadBytes);
    }

    void Run() {
        if (clients_.empty()) return;
        const size_t hostCount = clients_.back().host + 1;
        const size_t firstAddress =
            static_cast<size_t>(firstRoom_ * config_.membersPerRoom) / kClientsPerAddress;
        for (size_t h = 0; h < hostCount; ++h) {
            ENetAddress from{};
            const std::string ip = fmt::format("127.0.0.{}", 2 + (firstAddress + h) % kAddresses);
            enet_address_set_host_ip(&from, ip.c_str());
            from.port = 0;
            ENetHost* host = enet_host_create(&from, kClientsPerAddress, room::kChannelCount, 0, 0);
            if (!host) return Fail("cannot create an ENet host on " + ip);
            // Many peers share each socket: a deep buffer keeps bursts from being dropped.
            enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 1 << 20);
            enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, 1 << 20);
            hosts_.push_back(host);
        }
        ENetAddress server{};
        if (enet_address_set_host_ip(&server, config_.host.c_str()) != 0)
            return Fail("the server address is not an IPv4 address");
        for (Client& c : clients_) {
            c.target = server;
            c.target.port = config_.doors.empty() ? config_.port : config_.doors[c.door];
        }
        serverHost_ = server.host;

        const int64_t setupUntil =
            MonotonicMicros() +
            static_cast<int64_t>((config_.setupTimeout + config_.rampSeconds) * 1e6);
        for (;;) {
            const int64_t now = MonotonicMicros();
            const int64_t stopAt = shared_.stopAt.load();
            if (shared_.abort || (stopAt != 0 && now >= stopAt)) break;
            if (stopAt == 0 && now > setupUntil + 10'000'000) break;  // coordinator gone
            if (now < setupUntil) StartConnections(now);
            if (now >= setupUntil) FailUnready();
            RetryDue(now);
            Service();
            SendDue(now);
            for (ENetHost* host : hosts_) enet_host_flush(host);
            if (config_.pollMicros > 0) {
                // On loopback the server's send system call wakes a client thread that sleeps on
                // its socket, and pays for it on the server's core: a cost no remote client puts
                // there. A thread that sleeps on a timer is woken by nobody.
                std::this_thread::sleep_for(std::chrono::microseconds(config_.pollMicros));
            } else {
                enet_socket_wait(hosts_.front()->socket, &waitCondition_, 1);
                waitCondition_ = ENET_SOCKET_WAIT_RECEIVE;
            }
        }
        Disconnect();
        for (ENetHost* host : hosts_) enet_host_destroy(host);
        hosts_.clear();
    }

private:
    void Fail(std::string problem) {
        ++result_.unexpected;
        if (result_.firstProblem.empty()) result_.firstProblem = std::move(problem);
    }

    void StartConnections(int64_t now) {
        const int64_t rampFrom = shared_.rampFrom.load();
        for (size_t i = 0; i < clients_.size() && connecting_ < kMaxConnecting; ++i) {
            Client& c = clients_[i];
            if (c.state != ClientState::Idle) continue;
            if (c.slot != 0 && !rooms_[c.room].created) continue;
            if (config_.rampSeconds > 0) {
                // The room's turn on the ramp.
                const double share =
                    static_cast<double>(rooms_[c.room].number - config_.roomOffset) /
                    static_cast<double>(config_.rooms);
                if (now < rampFrom + static_cast<int64_t>(share * config_.rampSeconds * 1e6))
                    continue;
            }
            c.peer = enet_host_connect(hosts_[c.host], &c.target, room::kChannelCount, 0);
            if (!c.peer) return Fail("ENet has no free peer");
            c.peer->data = reinterpret_cast<void*>(i);
            enet_peer_timeout(c.peer, 0, 5000, 15000);
            c.state = ClientState::Connecting;
            ++connecting_;
        }
    }

    void FailUnready() {
        for (LoadRoom& r : rooms_) {
            if (r.ready || r.failed) continue;
            r.failed = true;
            shared_.roomsFailed.fetch_add(1);
        }
    }

    template <typename M>
    void Send(Client& c, const M& message) {
        if (!room::EncodeMessage(message, out_, limits_)) return Fail("a request did not encode");
        ENetPacket* packet =
            enet_packet_create(out_.data(), out_.size(), ENET_PACKET_FLAG_RELIABLE);
        if (enet_peer_send(c.peer, 0, packet) != 0) enet_packet_destroy(packet);
    }

    void Join(Client& c) {
        const LoadRoom& r = rooms_[c.room];
        c.state = ClientState::Joining;
        c.retryAt = 0;
        if (c.slot == 0) {
            // Sent on, the creator asks again where the room is to be, by its name and seat.
            msg::CreateRoom create;
            create.roomName = c.roomName;
            create.seat = c.seat;
            create.lobby = "load";
            create.maxPlayers = config_.membersPerRoom;
            create.roomProps.Set("C0", room::Value(r.number));
            create.lobbyKeys = {"C0"};
            Send(c, create);
        } else if (!c.seat.empty()) {
            msg::JoinRoom join;
            join.roomName = c.roomName;
            join.seat = c.seat;
            Send(c, join);
        } else {
            msg::JoinRandom join;
            join.lobby = "load";
            join.expectedMaxPlayers = config_.membersPerRoom;
            join.filter = fmt::format("C0 = {}", r.number);
            Send(c, join);
        }
    }

    void Service() {
        ENetEvent event;
        // enet_host_service reads the socket and walks every peer; the events of what it read
        // are then taken with enet_host_check_events, which does neither.
        for (ENetHost* host : hosts_) {
            for (int batch = 0; batch < 1000 && enet_host_service(host, &event, 0) > 0; ++batch) {
                do {
                    OnEvent(event);
                } while (enet_host_check_events(host, &event) > 0);
            }
        }
    }

    void OnEvent(ENetEvent& event) {
        if (event.type == ENET_EVENT_TYPE_NONE || !event.peer) return;
        Client& c = clients_[reinterpret_cast<uintptr_t>(event.peer->data)];
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                --connecting_;
                c.state = ClientState::Greeting;
                msg::Hello hello;
                hello.appId = "quillet-load";
                hello.gameVersion = "1";
                hello.nickname = fmt::format("load-{}-{}", rooms_[c.room].number, c.slot);
                Send(c, hello);
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE:
                OnMessage(c, {event.packet->data, event.packet->dataLength});
                enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                if (c.state == ClientState::Connecting) --connecting_;
                if (event.data == static_cast<enet_uint32>(room::DisconnectCause::MaxCcuReached) &&
                    c.state == ClientState::Joined && rooms_[c.room].ready)
                    Shed(c);
                if (!disconnecting_ && !c.shed) {
                    Fail(fmt::format("room {} client {} lost its connection", rooms_[c.room].number,
                                     c.slot));
                    LoseRoom(c);
                }
                c.state = ClientState::Failed;
                c.peer = nullptr;
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }

    /// Let go as full by a server that fell behind (told in a message or in ENet's goodbye):
    /// the rest of its room goes on, and what they send from now on is owed to one member fewer.
    void Shed(Client& c) {
        ++result_.shed;
        ++rooms_[c.room].shed;
        c.shed = true;
        c.state = ClientState::Failed;
    }

    void LoseRoom(Client& c) {
        LoadRoom& r = rooms_[c.room];
        if (!r.ready && !r.failed) {
            r.failed = true;
            shared_.roomsFailed.fetch_add(1);
        }
    }

    void OnMessage(Client& c, std::span<const uint8_t> bytes) {
        room::WireError error;
        if (!reader_.Parse(bytes, error)) return Fail("unparsable message: " + error.Describe());
        switch (static_cast<MessageType>(reader_.type())) {
            case MessageType::Welcome:
                if (c.slot == 0 || rooms_[c.room].created) {
                    Join(c);
                } else {
                    c.state = ClientState::WaitingForRoom;
                }
                return;
            case MessageType::JoinResult:
                return OnJoined(c);
            case MessageType::Redirect:
                return OnRedirect(c);
            case MessageType::CallEvent:
                return OnCall();
            case MessageType::Disconnect: {
                msg::Disconnect bye;
                if (reader_.Read(bye, error)) {
                    if (bye.cause == room::DisconnectCause::MaxCcuReached &&
                        c.state == ClientState::Joined && rooms_[c.room].ready) {
                        Shed(c);
                        return;
                    }
                    if (bye.cause == room::DisconnectCause::MaxCcuReached) ++result_.refusedAsFull;
                    Fail("server closed a client: " + bye.message);
                }
                LoseRoom(c);
                return;
            }
            case MessageType::Error: {
                msg::Error refused;
                if (reader_.Read(refused, error)) Fail("server refused: " + refused.message);
                return;
            }
            default:
                return;  // membership and property news: not measured
        }
    }

    /// The room lives on another server: the client leaves its door and goes there.
    void OnRedirect(Client& c) {
        msg::Redirect redirect;
        room::WireError error;
        if (!reader_.Read(redirect, error)) return Fail("redirect: " + error.Describe());
        const auto colon = redirect.address.rfind(':');
        ENetAddress to{};
        if (colon == std::string::npos ||
            enet_address_set_host_ip(&to, redirect.address.substr(0, colon).c_str()) != 0 ||
            to.host != serverHost_) {
            Fail("a redirect away from the load's loopback host: " + redirect.address);
            c.state = ClientState::Failed;
            return LoseRoom(c);
        }
        to.port = static_cast<uint16_t>(std::atoi(redirect.address.c_str() + colon + 1));
        ++result_.redirects;
        c.target = to;
        c.roomName = redirect.roomName;
        c.seat = redirect.seat;
        // Dropped at once, without an event: the seat waits for it at the other server.
        enet_peer_disconnect_now(c.peer, 0);
        c.peer = nullptr;
        c.state = ClientState::Idle;
    }

    void RetryDue(int64_t now) {
        for (Client& c : clients_) {
            if (c.state == ClientState::WaitingForRoom && c.retryAt != 0 && c.retryAt <= now)
                Join(c);
        }
    }

    void OnJoined(Client& c) {
        msg::JoinResult joined;
        room::WireError error;
        if (!reader_.Read(joined, error)) return Fail("join result: " + error.Describe());
        LoadRoom& r = rooms_[c.room];
        if (joined.code == static_cast<int32_t>(room::ErrorCode::NoMatchFound) && c.slot != 0 &&
            c.seat.empty()) {
            // Created a moment ago on another server: the directory has not heard of it yet.
            c.state = ClientState::WaitingForRoom;
            c.retryAt = MonotonicMicros() + kRetryMicros;
            return;
        }
        if (joined.code != 0) {
            Fail(fmt::format("room {} client {}: {}", r.number, c.slot, joined.message));
            c.state = ClientState::Failed;
            LoseRoom(c);
            return;
        }
        c.state = ClientState::Joined;
        if (c.slot == 0) {
            r.created = true;
            for (Client& other : clients_) {
                if (other.room == c.room && other.state == ClientState::WaitingForRoom) Join(other);
            }
        }
        if (++r.joined == config_.membersPerRoom && !r.failed) {
            r.ready = true;
            shared_.roomsReady.fetch_add(1);
        }
    }

    void OnCall() {
        msg::CallEvent call;
        room::WireError error;
        if (!reader_.Read(call, error)) return Fail("call event: " + error.Describe());
        if (call.args.size() != args_.size()) return Fail("a call with another payload size");
        const uint8_t* payload = call.args.data() + payloadAt_;
        if (payload[kFlagAt] == 0) return;  // warm-up
        int64_t sentAt = 0;
        std::memcpy(&sentAt, payload + kTimeAt, sizeof sentAt);
        ++result_.delivered;
        result_.latency.Record(MonotonicMicros() - sentAt);
    }

    void SendDue(int64_t now) {
        const int64_t from = shared_.sendFrom.load();
        const int64_t until = shared_.measureUntil.load();
        if (from == 0 || now < from || now >= until) return;
        const auto period = static_cast<int64_t>(1e6 / config_.hz);
        const int64_t measureFrom = shared_.measureFrom.load();
        for (size_t i = 0; i < clients_.size(); ++i) {
            Client& c = clients_[i];
            if (c.state != ClientState::Joined || !rooms_[c.room].ready) continue;
            if (c.nextSend == 0) c.nextSend = from + static_cast<int64_t>(i * 7919 % period);
            if (c.nextSend > now) continue;
            // Behind by more than a period (a stalled thread): skip ahead rather than burst.
            if (now - c.nextSend > period) c.nextSend = now;
            c.nextSend += period;
            const int64_t sentAt = MonotonicMicros();
            const bool measured = sentAt >= measureFrom && sentAt < until;
            uint8_t* payload = args_.data() + payloadAt_;
            ++c.seq;
            std::memcpy(payload + kSeqAt, &c.seq, sizeof c.seq);
            std::memcpy(payload + kTimeAt, &sentAt, sizeof sentAt);
            payload[kFlagAt] = measured ? 1 : 0;
            msg::Call call;
            call.viewId = kSceneView;
            call.method = "load";
            call.target = room::CallTarget::Others;
            call.args = args_;
            Send(c, call);
            if (measured) {
                ++result_.callsSent;
                result_.expected +=
                    static_cast<uint64_t>(config_.membersPerRoom - 1 - rooms_[c.room].shed);
            }
        }
    }

    void Disconnect() {
        disconnecting_ = true;
        for (Client& c : clients_) {
            if (c.peer) enet_peer_disconnect(c.peer, 0);
        }
        const int64_t until = MonotonicMicros() + 500'000;
        ENetEvent event;
        while (MonotonicMicros() < until) {
            for (ENetHost* host : hosts_) {
                while (enet_host_service(host, &event, 0) > 0) {
                    if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    const RoomLoadConfig& config_;
    LoadShared& shared_;
    WorkerResult& result_;
    room::WireLimits limits_;
    room::MessageReader reader_;
    room::WireBuffer out_;
    std::vector<uint8_t> args_;
    size_t payloadAt_ = 0;
    std::vector<LoadRoom> rooms_;
    std::vector<Client> clients_;
    int firstRoom_ = 0;
    std::vector<ENetHost*> hosts_;
    enet_uint32 serverHost_ = 0;
    int connecting_ = 0;
    bool disconnecting_ = false;
    enet_uint32 waitCondition_ = ENET_SOCKET_WAIT_RECEIVE;
};

}  // namespace

void RunRoomWorker(const RoomLoadConfig& config, int firstRoom, int rooms, LoadShared& shared,
                   WorkerResult& result) {
    Worker(config, firstRoom, rooms, shared, result).Run();
}

}  // namespace quillet::bench
