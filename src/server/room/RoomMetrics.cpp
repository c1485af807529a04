/*
 * Turns one set of counters and histograms into the Prometheus text that a scrape reads. Text()
 * goes family by family: Family() writes the help and type lines, then come the samples, with
 * values taken from stats (the server core) or directory (the fleet). The histograms write
 * themselves through AppendText(). Nothing is locked here, so the caller needs a copy that no
 * other thread writes meanwhile.
 */
#include "server/room/RoomMetrics.h"

#include <fmt/format.h>

namespace quillet::roomd {

namespace {

// Bucket edges in seconds, rising from 0.1 ms to 250 ms; relayLatency and tickTime share them.
std::vector<double> LatencyBounds() {
    return {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25};
}

/// A cause's name as a label value: lower case words joined by underscores.
std::string CauseLabel(room::DisconnectCause cause) {
    // Letters and digits are kept, and whatever else stands between them separates words. "Lost
    // (by peer)" would become lost_by_peer, while "LostByPeer" would become lostbypeer, since a
    // capital alone starts no new word.
    std::string label;
    for (char c : room::DisconnectCauseName(cause)) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            label += c;
        } else if (c >= 'A' && c <= 'Z') {
            label += static_cast<char>(c - 'A' + 'a');
        } else if (!label.empty() && label.back() != '_') {
            label += '_';
        }
    }
    while (!label.empty() && label.back() == '_') label.pop_back();
    return label;
}

// Call it once per metric, before its samples: the format wants the HELP and TYPE lines at most
// once for a name.
void Family(std::string& out, const char* name, const char* type, const char* help) {
    out += fmt::format("# HELP {} {}\n# TYPE {} {}\n", name, help, name, type);
}

}  // namespace

RoomMetrics::RoomMetrics() : relayLatency(LatencyBounds()), tickTime(LatencyBounds()) {}

std::string RoomMetrics::Text() const {
    std::string out;
    Family(out, "quillet_roomd_rooms", "gauge", "Rooms open on this server.");
    out += fmt::format("quillet_roomd_rooms {}\n", stats.rooms);
    Family(out, "quillet_roomd_members", "gauge", "Members of the rooms of this server.");
    out += fmt::format("quillet_roomd_members {}\n", stats.members);
    Family(out, "quillet_roomd_peers", "gauge", "Connections, introduced or not.");
    out += fmt::format("quillet_roomd_peers {}\n", stats.peers);
    Family(out, "quillet_roomd_messages_total", "counter", "Messages received and sent.");
    // Doubled braces are how fmt writes a literal one: with 12 messages in, the line ends in
    // {direction="received"} 12. Both directions belong to one family, so they share the header
    // above.
    out += fmt::format("quillet_roomd_messages_total{{direction=\"received\"}} {}\n",
                       stats.messagesIn);
    out +=
        fmt::format("quillet_roomd_messages_total{{direction=\"sent\"}} {}\n", stats.messagesOut);
    Family(out, "quillet_roomd_message_bytes_total", "counter",
           "Bytes of the messages received and sent.");
    out += fmt::format("quillet_roomd_message_bytes_total{{direction=\"received\"}} {}\n",
                       stats.bytesIn);
    out +=
        fmt::format("quillet_roomd_message_bytes_total{{direction=\"sent\"}} {}\n", stats.bytesOut);
    Family(out, "quillet_roomd_peers_closed_total", "counter",
           "Connections the server closed, by cause.");
    // Index 0 gets no line. The bound is the enum's own count, so a cause added there is reported
    // without a change here, as long as closedByCause has a place for it.
    for (int32_t i = 1; i < room::kDisconnectCauseCount; ++i) {
        const auto cause = static_cast<room::DisconnectCause>(i);
        out += fmt::format("quillet_roomd_peers_closed_total{{cause=\"{}\"}} {}\n",
                           CauseLabel(cause), stats.closedByCause[static_cast<size_t>(i)]);
    }
    Family(out, "quillet_roomd_peers_disconnected_total", "counter",
           "Connections that ended on the client's side or were lost.");
    out += fmt::format("quillet_roomd_peers_disconnected_total {}\n", stats.disconnected);
    relayLatency.AppendText(out, "quillet_roomd_relay_latency_seconds",
                            "From the poll that read a message to the flush of its answers.");
    tickTime.AppendText(out, "quillet_roomd_tick_seconds",
                        "One pass of the server loop: poll, housekeeping and flush.");

    // The fleet: the directory's requests and seats, and the clients sent between servers.
    Family(out, "quillet_roomd_directory_requests_total", "counter",
           "Matchmaking requests the fleet directory answered, by kind and outcome.");
    // Every pair is written, zeros too: 3 requests by 4 outcomes give 12 lines, so each series
    // exists from the first scrape.
    for (size_t k = 0; k < DirectoryStats::kRequests; ++k) {
        for (size_t o = 0; o < DirectoryStats::kOutcomes; ++o) {
            out += fmt::format(
                "quillet_roomd_directory_requests_total{{kind=\"{}\",outcome=\"{}\"}} {}\n",
                DirectoryStats::RequestName(k), DirectoryStats::OutcomeName(o),
                directory.requests[k][o]);
        }
    }
    directory.latency.AppendText(out, "quillet_roomd_directory_request_seconds",
                                 "From a request's arrival at the fleet directory to its answer.");
    Family(out, "quillet_roomd_redirects_sent_total", "counter",
           "Clients sent to the server of the fleet that holds their room, by request.");
    // Listed by hand because a rejoin does not go through the directory and so is not redirected.
    // The kind's value is the index, as it is where RoomServer counts.
    for (const auto kind :
         {room::JoinKind::Random, room::JoinKind::ByName, room::JoinKind::Create}) {
        out += fmt::format("quillet_roomd_redirects_sent_total{{kind=\"{}\"}} {}\n",
                           kind == room::JoinKind::Random   ? "join_random"
                           : kind == room::JoinKind::ByName ? "join_by_name"
                                                            : "create",
                           stats.redirectsSent[static_cast<size_t>(kind)]);
    }
    Family(out, "quillet_roomd_redirects_followed_total", "counter",
           "Clients that arrived with a seat another server of the fleet held for them.");
    out += fmt::format("quillet_roomd_redirects_followed_total {}\n", stats.redirectsFollowed);
    // Granted and given back concern seats on other servers, consumed and expired seats on this
    // one, so the four need not add up on a single server.
    const std::pair<const char*, uint64_t> seats[] = {
        {"granted", directory.seatsGranted},
        {"consumed", directory.seatsConsumed},
        {"given_back", directory.seatsGivenBack},
        {"expired", directory.seatsExpired},
    };
    Family(out, "quillet_roomd_seat_reservations_total", "counter",
           "Seat reservations: granted for clients sent on, consumed by their arrival here, "
           "given back unused, or expired here.");
    for (const auto& [event, count] : seats)
        out +=
            fmt::format("quillet_roomd_seat_reservations_total{{event=\"{}\"}} {}\n", event, count);
    Family(out, "quillet_roomd_directory_heartbeat_failures_total", "counter",
           "Heartbeats the fleet directory could not write.");
    out += fmt::format("quillet_roomd_directory_heartbeat_failures_total {}\n",
                       directory.heartbeatFailures);
    return out;
}

}  // namespace quillet::roomd
