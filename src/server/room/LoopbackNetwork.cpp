/*
 * Simulates the wire between a server and its clients by holding sent packets in maps keyed by
 * arrival time and send number. ToServer and ToClient look up the link, apply an ongoing cut, get
 * a time from Arrival and queue the packet; NextForServer and NextForClient take from the front
 * whatever is due. Nothing becomes due until SetNow moves the clock, so the owner must advance it
 * before polling. One counter numbers the packets of both directions, which breaks ties between
 * equal times and shows which unreliable packet is older.
 */
#include "server/room/LoopbackNetwork.h"

#include <algorithm>

namespace quillet::roomd {

LoopbackNetwork::LoopbackNetwork(LoopbackOptions options)
    : options_(options), random_(options.seed) {}

double LoopbackNetwork::Uniform() {
    // splitmix64 to [0, 1): the same sequence on every platform.
    uint64_t z = (random_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // A double holds 53 significant bits, so the largest result is 1 - 2^-53 and a loss share of 1
    // drops every unreliable packet.
    return static_cast<double>(z >> 11) * 0x1.0p-53;
}

// Draws a random number only for an option that is switched on, so enabling loss also shifts the
// jitter that later packets get. With latency 0.05, jitter 0.02 and a draw of 0.5 the delay is
// 0.06.
double LoopbackNetwork::Delay(room::Channel channel, bool& lost) {
    lost = channel == room::Channel::Unreliable && options_.loss > 0 && Uniform() < options_.loss;
    double delay = options_.latency;
    if (options_.jitter > 0) delay += Uniform() * options_.jitter;
    return delay;
}

PeerId LoopbackNetwork::OpenLink() {
    const PeerId peer = nextPeer_++;
    links_[peer] = Link{};
    return peer;
}

// The pointer stays valid while other links come and go, but not past DropLink for the same peer.
LoopbackNetwork::Link* LoopbackNetwork::FindLink(PeerId peer) {
    auto it = links_.find(peer);
    return it == links_.end() ? nullptr : &it->second;
}

// Packets from this peer may still wait in toServer_; NextForServer discards them once the link is
// gone.
void LoopbackNetwork::DropLink(PeerId peer) {
    links_.erase(peer);
}

void LoopbackNetwork::Cut(PeerId peer, double until) {
    Link* link = FindLink(peer);
    if (!link || until <= now_) return;
    link->cutUntil = std::max(link->cutUntil, until);
    // Strictly longer than the timeout: at time 10 with a timeout of 5, a cut until 15 keeps the
    // link, while one until 20 sets lostAt to 15.
    if (link->lostAt == 0 && link->cutUntil - now_ > options_.peerTimeout) {
        link->lostAt = now_ + options_.peerTimeout;
        link->toClient.clear();
        std::erase_if(toServer_, [peer](const auto& entry) { return entry.second.peer == peer; });
    }
}

std::vector<PeerId> LoopbackNetwork::TakeLostForServer() {
    std::vector<PeerId> out;
    for (auto& [peer, link] : links_) {
        // serverLost makes the report happen once, since a lost link stays in links_ and would
        // match on every poll.
        if (!link.serverLost && IsLost(link)) {
            link.serverLost = true;
            out.push_back(peer);
        }
    }
    return out;
}

std::optional<double> LoopbackNetwork::Arrival(room::Channel channel, double& lastReliable) {
    bool lost = false;
    double at = now_ + Delay(channel, lost);
    if (lost) return std::nullopt;
    if (channel == room::Channel::Reliable) {
        // A packet due at 1.06 behind one due at 1.09 is moved to 1.09, and its higher sequence
        // still puts it second.
        at = std::max(at, lastReliable);
        lastReliable = at;
    }
    return at;
}

void LoopbackNetwork::ToServer(PeerId peer, Kind kind, room::Channel channel,
                               std::span<const uint8_t> bytes) {
    Link* link = FindLink(peer);
    if (!link) return;
    if (link->cutUntil > now_) {
        if (link->lostAt > 0 || channel == room::Channel::Unreliable) return;
        // Arrival never goes below this mark, so a reliable packet sent at 10.5 into a cut that
        // ends at 12 arrives at 12 or later.
        link->lastReliableToServer = std::max(link->lastReliableToServer, link->cutUntil);
    }
    auto at = Arrival(channel, link->lastReliableToServer);
    if (!at) return;
    const uint64_t sequence = nextSequence_++;
    toServer_.emplace(std::make_pair(*at, sequence),
                      Packet{kind, peer, channel, sequence, {bytes.begin(), bytes.end()}});
}

void LoopbackNetwork::ToClient(PeerId peer, Kind kind, room::Channel channel,
                               std::span<const uint8_t> bytes) {
    Link* link = FindLink(peer);
    if (!link) return;
    if (link->cutUntil > now_) {
        if (link->lostAt > 0 || channel == room::Channel::Unreliable) return;
        link->lastReliableToClient = std::max(link->lastReliableToClient, link->cutUntil);
    }
    auto at = Arrival(channel, link->lastReliableToClient);
    if (!at) return;
    const uint64_t sequence = nextSequence_++;
    link->toClient.emplace(std::make_pair(*at, sequence),
                           Packet{kind, peer, channel, sequence, {bytes.begin(), bytes.end()}});
}

// Skipped packets pass through `out` as well, so its content means nothing when this returns
// false.
bool LoopbackNetwork::NextForServer(Packet& out) {
    while (!toServer_.empty() && toServer_.begin()->first.first <= now_) {
        out = std::move(toServer_.begin()->second);
        toServer_.erase(toServer_.begin());
        Link* link = FindLink(out.peer);
        if (!link || !link->serverOpen) continue;
        if (out.channel == room::Channel::Unreliable) {
            // Jitter can let a later unreliable packet overtake an earlier one; the late one is
            // dropped here instead of bringing back old state.
            if (out.sequence < link->lastUnreliableToServer) continue;
            link->lastUnreliableToServer = out.sequence;
        }
        return true;
    }
    return false;
}

bool LoopbackNetwork::NextForClient(PeerId peer, Packet& out) {
    Link* link = FindLink(peer);
    if (!link) return false;
    while (!link->toClient.empty() && link->toClient.begin()->first.first <= now_) {
        out = std::move(link->toClient.begin()->second);
        link->toClient.erase(link->toClient.begin());
        if (out.channel == room::Channel::Unreliable) {
            if (out.sequence < link->lastUnreliableToClient) continue;
            link->lastUnreliableToClient = out.sequence;
        }
        return true;
    }
    return false;
}

}  // namespace quillet::roomd
