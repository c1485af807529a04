/*
 * Keeps one host connection per door with an open room, and has a pool of probes send join-randoms
 * to those doors at a fixed rate, timing each answer. One thread does it all: Run's loop services
 * ENet, which moves each connection through its states in OnEvent and OnMessage, and then lets Ask
 * start the requests that are due. A probe has one request open at a time, so its state alone
 * tells what a reply belongs to. The phase times come from the shared load state, and the counts
 * go into the caller's result.
 */
#include "MatchmakingLoad.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "services/room/wire/MessageCodec.h"
#include "services/room/wire/RoomCodes.h"

namespace quillet::bench {

namespace {

namespace msg = room::msg;
using msg::MessageType;

// The room load numbers its rooms in C0 too, so in its "load" lobby room number 1 would match the
// probes' filter.
constexpr const char* kLobby = "probe";
// The probes' own source address, apart from the room load's 127.0.0.2 to 127.0.0.254.
constexpr const char* kSourceAddress = "127.0.1.1";

// A probe goes Connecting, Greeting, Ready, then back and forth between Ready and Asking. A host
// passes through Creating before Ready, and starts again at Connecting if it is redirected.
// Nothing leads out of Failed.
enum class ProbeState { Connecting, Greeting, Creating, Ready, Asking, Failed };

struct Probe {
    ENetPeer* peer = nullptr;
    bool host = false;  // holds an open room in the probes' lobby
    ProbeState state = ProbeState::Connecting;
    // Starts as the entry's door; Resettle changes it for a host sent elsewhere.
    ENetAddress target{};
    std::string roomName, seat;  // a host sent on to create its room elsewhere
    int64_t askedAt = 0;
    // Fixed when the request is sent, so an answer that comes after the measuring window still
    // counts.
    bool measured = false;
};

// Lives for one Run on one thread. It keeps references to the config, shared state and result,
// which must outlive it.
class MatchmakingWorker {
public:
    MatchmakingWorker(const RoomLoadConfig& config, const MatchmakingConfig& matchmaking,
                      LoadShared& shared, MatchmakingResult& result)
        : config_(config),
          matchmaking_(matchmaking),
          shared_(shared),
          result_(result),
          reader_(limits_, limits_.maxEventBytes) {}

    void Run() {
        std::vector<uint16_t> doors = config_.doors;
        // At least one door is needed, since its count is the divisor when targets are dealt out.
        if (doors.empty()) doors.push_back(config_.port);
        ENetAddress from{};
        enet_address_set_host_ip(&from, kSourceAddress);
        // Exactly one ENet peer per entry, with none to spare: a reconnecting host must release
        // its old peer first.
        const size_t peers = doors.size() + static_cast<size_t>(matchmaking_.probes);
        host_ = enet_host_create(&from, peers, room::kChannelCount, 0, 0);
        if (!host_) return Fail(fmt::format("cannot create an ENet host on {}", kSourceAddress));
        ENetAddress server{};
        enet_address_set_host_ip(&server, config_.host.c_str());
        serverHost_ = server.host;
        for (size_t i = 0; i < peers; ++i) {
            Probe p;
            // Hosts come first, one per door, then the probes round-robin. With 3 doors and 16
            // probes, entries 0 to 2 are hosts, entry 3 asks at door 0, entry 4 at door 1 and
            // entry 18 at door 0 again.
            p.host = i < doors.size();
            p.target = server;
            p.target.port = doors[i % doors.size()];
            probes_.push_back(p);
        }
        // This only starts the handshakes; the greeting follows from the connect events that
        // Service picks up.
        for (size_t i = 0; i < probes_.size(); ++i) Connect(i);

        // Microseconds between requests over all probes together: a rate of 200 gives 5000.
        const auto period = static_cast<int64_t>(1e6 / matchmaking_.rate);
        int64_t nextAsk = 0;
        size_t turn = 0;
        for (;;) {
            const int64_t now = MonotonicMicros();
            const int64_t stopAt = shared_.stopAt.load();
            // A stop time of 0 means it is not set yet. Past the measuring window the loop keeps
            // servicing until the stop, which gives late answers time to arrive.
            if (shared_.abort || (stopAt != 0 && now >= stopAt)) break;
            Service();
            const int64_t from = shared_.sendFrom.load();
            const int64_t until = shared_.measureUntil.load();
            if (from != 0 && now >= from && now < until) {
                if (nextAsk == 0) nextAsk = from;
                // Behind by more than a period: the missed requests are not made up in a burst.
                if (now - nextAsk > period) nextAsk = now;
                // With a period of 5000, a request due at 9000 and now at 12000, one goes out and
                // the next is due at 14000, so the rate holds however the passes fall. When no
                // probe is free, the due time stays and the next pass tries again.
                while (nextAsk <= now) {
                    if (!Ask(turn, now >= shared_.measureFrom.load())) break;  // none free
                    nextAsk += period;
                }
            }
            // Sends what this pass queued before the sleep, which would otherwise add to the
            // measured latency.
            enet_host_flush(host_);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        for (const Probe& p : probes_) {
            // Only requests still open count here; a probe that lost its connection while asking
            // is already Failed and shows up under problems.
            if (p.state == ProbeState::Asking && p.measured) ++result_.unanswered;
            if (p.peer) enet_peer_disconnect_now(p.peer, 0);
        }
        enet_host_flush(host_);
        enet_host_destroy(host_);
    }

private:
    // Counts every problem but keeps the text of the first, which later ones often just follow
    // from.
    void Fail(std::string problem) {
        ++result_.problems;
        if (result_.firstProblem.empty()) result_.firstProblem = std::move(problem);
    }

    void Connect(size_t i) {
        Probe& p = probes_[i];
        p.peer = enet_host_connect(host_, &p.target, room::kChannelCount, 0);
        if (!p.peer) {
            p.state = ProbeState::Failed;
            return Fail("ENet has no free peer for a probe");
        }
        // Holds the entry's index, not a pointer; OnEvent and Resettle cast it back. Index 0 is
        // stored as a null pointer and is still valid.
        p.peer->data = reinterpret_cast<void*>(i);
        // ENet gives up on a silent peer after 5 to 15 seconds; the 0 keeps its default retry
        // limit.
        enet_peer_timeout(p.peer, 0, 5000, 15000);
        p.state = ProbeState::Connecting;
    }

    template <typename M>
    void Send(Probe& p, const M& message) {
        // The one output buffer can be reused for each message because enet_packet_create copies
        // the bytes.
        if (!room::EncodeMessage(message, out_, limits_)) return Fail("a request did not encode");
        ENetPacket* packet =
            enet_packet_create(out_.data(), out_.size(), ENET_PACKET_FLAG_RELIABLE);
        // ENet owns the packet once it is queued; on failure it is still ours to free.
        if (enet_peer_send(p.peer, 0, packet) != 0) enet_packet_destroy(packet);
    }

    /// The next free probe in turn asks for a place; false when every one is waiting.
    bool Ask(size_t& turn, bool measured) {
        // Looks at each entry once at most. The turn moves on past skipped entries too, so the
        // next call starts after the probe used here and the load rotates over the doors.
        for (size_t tried = 0; tried < probes_.size(); ++tried) {
            Probe& p = probes_[turn];
            turn = (turn + 1) % probes_.size();
            if (p.host || p.state != ProbeState::Ready) continue;
            msg::JoinRandom join;
            join.lobby = kLobby;
            // Matches the property each host sets when it creates its room.
            join.filter = "C0 = 1";
            Send(p, join);
            p.state = ProbeState::Asking;
            p.askedAt = MonotonicMicros();
            p.measured = measured;
            if (measured) ++result_.asked;
            return true;
        }
        return false;
    }

    // The batch limit keeps a steady stream of traffic from holding up the sending of requests.
    void Service() {
        ENetEvent event;
        for (int batch = 0; batch < 1000 && enet_host_service(host_, &event, 0) > 0; ++batch) {
            do {
                OnEvent(event);
            } while (enet_host_check_events(host_, &event) > 0);
        }
    }

    void OnEvent(ENetEvent& event) {
        if (event.type == ENET_EVENT_TYPE_NONE || !event.peer) return;
        Probe& p = probes_[reinterpret_cast<uintptr_t>(event.peer->data)];
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                p.state = ProbeState::Greeting;
                msg::Hello hello;
                hello.appId = "quillet-load";
                hello.gameVersion = "1";
                hello.nickname = p.host ? "probe-host" : "probe";
                Send(p, hello);
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE:
                // The message is read in place from the packet, so it must be handled before the
                // packet is freed.
                OnMessage(p, {event.packet->data, event.packet->dataLength});
                enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                // Our own disconnects use enet_peer_disconnect_now, which raises no event, so one
                // seen here came from the other side or a timeout.
                Fail("a matchmaking probe lost its connection");
                p.state = ProbeState::Failed;
                // ENet has taken the peer back; clearing it keeps the final loop in Run from
                // disconnecting it again.
                p.peer = nullptr;
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }

    void OnMessage(Probe& p, std::span<const uint8_t> bytes) {
        room::WireError error;
        if (!reader_.Parse(bytes, error)) return Fail("unparsable message: " + error.Describe());
        switch (static_cast<MessageType>(reader_.type())) {
            case MessageType::Welcome:
                if (!p.host) {
                    p.state = ProbeState::Ready;
                    return;
                }
                p.state = ProbeState::Creating;
                {
                    msg::CreateRoom create;
                    // Filled in only by a redirect, after which the host comes through here again
                    // on the new server.
                    create.roomName = p.roomName;
                    create.seat = p.seat;
                    create.lobby = kLobby;
                    create.maxPlayers = msg::kMaxPlayersCap;
                    create.roomProps.Set("C0", room::Value(int32_t{1}));
                    create.lobbyKeys = {"C0"};
                    Send(p, create);
                }
                return;
            // Answers both a host's creation and a probe's request; the state tells them apart.
            case MessageType::JoinResult: {
                msg::JoinResult joined;
                if (!reader_.Read(joined, error)) return Fail("join result: " + error.Describe());
                if (p.state == ProbeState::Creating) {
                    if (joined.code != 0) {
                        p.state = ProbeState::Failed;
                        return Fail("a probe host's room was refused: " + joined.message);
                    }
                    p.state = ProbeState::Ready;
                    return;
                }
                if (p.state != ProbeState::Asking) return;
                Answered(p, joined.code == 0 ? result_.here : result_.refused);
                // A place found here is given back at once, for the next probe.
                if (joined.code == 0) Send(p, msg::LeaveRoom{});
                return;
            }
            case MessageType::Redirect: {
                msg::Redirect redirect;
                if (!reader_.Read(redirect, error)) return Fail("redirect: " + error.Describe());
                // The redirect is itself the answer being timed; the probe stays connected to its
                // door and does not follow it.
                if (p.state == ProbeState::Asking) return Answered(p, result_.redirected);
                if (p.state == ProbeState::Creating) return Resettle(p, redirect);
                return;
            }
            case MessageType::Disconnect:
                Fail("the server closed a matchmaking probe");
                p.state = ProbeState::Failed;
                return;
            default:
                return;
        }
    }

    // The caller picks the counter to raise. Warm-up answers only free the probe.
    void Answered(Probe& p, uint64_t& outcome) {
        if (p.measured) {
            ++outcome;
            result_.latency.Record(MonotonicMicros() - p.askedAt);
        }
        p.state = ProbeState::Ready;
    }

    /// A host whose room is to be made on another server goes there with its seat.
    void Resettle(Probe& p, const msg::Redirect& redirect) {
        const auto colon = redirect.address.rfind(':');
        ENetAddress to{};
        // Only the port may differ from the configured server.
        if (colon == std::string::npos ||
            enet_address_set_host_ip(&to, redirect.address.substr(0, colon).c_str()) != 0 ||
            to.host != serverHost_) {
            p.state = ProbeState::Failed;
            return Fail("a redirect away from the load's loopback host: " + redirect.address);
        }
        to.port = static_cast<uint16_t>(std::atoi(redirect.address.c_str() + colon + 1));
        p.target = to;
        p.roomName = redirect.roomName;
        p.seat = redirect.seat;
        // Read before Connect replaces the peer.
        const size_t index = reinterpret_cast<uintptr_t>(p.peer->data);
        // Frees the slot at once, so Connect finds a peer, and without an event, so the move is
        // not counted as a lost connection.
        enet_peer_disconnect_now(p.peer, 0);
        Connect(index);
    }

    const RoomLoadConfig& config_;
    const MatchmakingConfig& matchmaking_;
    LoadShared& shared_;
    MatchmakingResult& result_;
    // Must stay declared before reader_, which is constructed from it.
    room::WireLimits limits_;
    room::MessageReader reader_;
    room::WireBuffer out_;
    ENetHost* host_ = nullptr;
    enet_uint32 serverHost_ = 0;
    std::vector<Probe> probes_;
};

}  // namespace

void RunMatchmakingLoad(const RoomLoadConfig& config, const MatchmakingConfig& matchmaking,
                        LoadShared& shared, MatchmakingResult& result) {
    // Also keeps the period's division by the rate from seeing zero. Otherwise the call blocks
    // until the load stops or aborts.
    if (matchmaking.rate <= 0) return;
    MatchmakingWorker(config, matchmaking, shared, result).Run();
}

}  // namespace quillet::bench
