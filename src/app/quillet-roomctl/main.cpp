// quillet-roomctl: a probe for operators and tests. Connects to a room server, creates a room or
// joins one by filter, sets its own player properties and prints what happens as JSON lines.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "CuttableTransport.h"
#include "services/room/EnetClientTransport.h"
#include "services/room/RoomConnection.h"

namespace {

using namespace quillet::room;
using nlohmann::json;

// Steady, so a change of the wall clock cannot shift the timers in main. The zero point is
// arbitrary: only differences between two readings mean anything.
double MonotonicSeconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Flushes after each line, so that a script reading through a pipe sees an event when it happens
// and not when a buffer fills.
void Print(const json& line) {
    std::puts(line.dump().c_str());
    std::fflush(stdout);
}

// Converts by recursion, so nested arrays and maps come out as nested JSON. Each get<T>() is
// dereferenced without a test, which holds only while the type asked for matches its case label;
// keep the two together when adding a type.
json ToJson(const Value& value) {
    switch (value.type()) {
        case ValueType::Null:
            return nullptr;
        case ValueType::Int:
            return *value.get<int32_t>();
        case ValueType::Float:
            // Widened to double, which shows the float's exact rounding: 0.1f prints as
            // 0.10000000149011612.
            return static_cast<double>(*value.get<float>());
        case ValueType::Double:
            return *value.get<double>();
        case ValueType::Bool:
            return *value.get<bool>();
        case ValueType::Text:
            return *value.get<std::string>();
        case ValueType::Vector3: {
            const Vector3& v = *value.get<Vector3>();
            return json::array({v.x, v.y, v.z});
        }
        case ValueType::Quaternion: {
            const Quaternion& q = *value.get<Quaternion>();
            return json::array({q.x, q.y, q.z, q.w});
        }
        case ValueType::Bytes: {
            json out = json::array();
            // JSON has no byte type, so the bytes 0x01 0xFF come out as the numbers [1,255].
            for (uint8_t b : *value.get<Bytes>()) out.push_back(b);
            return out;
        }
        case ValueType::Array: {
            json out = json::array();
            for (const Value& item : *value.get<ValueArray>()) out.push_back(ToJson(item));
            return out;
        }
        case ValueType::TextMap: {
            json out = json::object();
            for (const auto& [key, item] : *value.get<TextMap>()) out[key] = ToJson(item);
            return out;
        }
        case ValueType::IntMap: {
            json out = json::object();
            // JSON object keys must be text, so the key 7 is written as "7" and looks the same as
            // a text key in the output.
            for (const auto& [key, item] : *value.get<IntMap>())
                out[std::to_string(key)] = ToJson(item);
            return out;
        }
    }
    // Reached only by a type value that has no case above.
    return nullptr;
}

json ToJson(const PropertyTable& table) {
    json out = json::object();
    for (const auto& [key, value] : table) out[key] = ToJson(value);
    return out;
}

json MemberIds(const RoomConnection& connection) {
    json out = json::array();
    for (const auto& [id, member] : connection.members()) out.push_back(id);
    return out;
}

/// "7" is an int, "1.5" a double, "true"/"false" a bool, anything else a text.
Value ParseValue(const std::string& text) {
    if (text == "true") return Value(true);
    if (text == "false") return Value(false);
    char* end = nullptr;
    // strtol reports overflow through errno and leaves it alone on success, so an old value has to
    // be cleared first.
    errno = 0;
    const long integer = std::strtol(text.c_str(), &end, 10);
    // The whole text must have been read, so "7up" is not the number 7. The test for empty text is
    // needed because strtol stops at once on "" with *end at the terminator, which would pass for
    // a 0. With a 64-bit long, "3000000000" is read without error but exceeds INT32_MAX, and goes
    // on to become a double.
    if (!text.empty() && *end == '\0' && errno == 0 && integer >= INT32_MIN &&
        integer <= INT32_MAX) {
        return Value(static_cast<int32_t>(integer));
    }
    const double real = std::strtod(text.c_str(), &end);
    // strtod accepts more than plain decimals: "1e3", "inf" and "0x10" become doubles too.
    if (!text.empty() && *end == '\0' && errno == 0) return Value(real);
    return Value(text);
}

// Splits at commas, then at the first '=' of each item: "C0=1,NOTE=a=b" gives the int 1 for C0 and
// the text "a=b" for NOTE. A comma cannot be part of a value. Empty text gives an empty table; one
// bad item discards the whole table and sets `error`.
std::optional<PropertyTable> ParseProps(const std::string& text, std::string& error) {
    PropertyTable table;
    size_t start = 0;
    // A trailing comma is accepted, since "A=1," leaves start equal to the size and ends the loop.
    // A doubled comma yields an empty item, which is refused below.
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(start, comma - start);
        const size_t eq = item.find('=');
        // An empty key is refused, but "K=" is fine and sets an empty text.
        if (eq == std::string::npos || eq == 0) {
            error = fmt::format("\"{}\" is not KEY=VALUE", item);
            return std::nullopt;
        }
        table.Set(item.substr(0, eq), ParseValue(item.substr(eq + 1)));
        start = comma + 1;
    }
    return table;
}

}  // namespace

// Runs the probe as a single-threaded loop: connect, create or join once connected, stay for the
// given time, leave. Exits with 0 after an orderly leave, 1 when connecting, joining or the
// connection fails, and 2 when a property list cannot be parsed.
int main(int argc, char** argv) {
    CLI::App app{"quillet-roomctl: probe a Quillet room server"};
    std::string server;
    std::string name = "roomctl";
    std::string version = "1";
    std::string lobby;
    bool create = false;
    int maxPlayers = 8;
    std::string propsText;
    std::string playerPropsText;
    std::string filter;
    double seconds = 10;
    double timeout = 5;
    std::string logLevel = "warning";
    int rejoinSeconds = 0;
    // Negative means the flag was not given, because 0 is a valid value that cuts the link as soon
    // as the room is joined. The same holds for showAfter.
    double dropAfter = -1;
    double rejoinAfter = 0;
    bool invisible = false;
    double showAfter = -1;
    app.add_option("--server", server,
                   "HOST:PORT of the room server; HOST:PORT,HOST:PORT,...: doors of one fleet, "
                   "each tried in turn while the ones before it do not let the probe in")
        ->required();
    app.add_option("--name", name, "nickname")->capture_default_str();
    app.add_option("--version", version, "game version; only equal versions meet")
        ->capture_default_str();
    app.add_option("--lobby", lobby, "a default-kind lobby of this name instead of \"mainLobby\"");
    app.add_flag("--create", create, "create a room instead of joining one");
    std::string joinName;
    app.add_option("--join", joinName, "join the room of this name instead of matchmaking");
    app.add_option("--max-players", maxPlayers, "size of a created room")
        ->check(CLI::Range(1, 64))
        ->capture_default_str();
    app.add_option("--props", propsText, "K=V,...: initial and lobby-visible room properties");
    app.add_option("--player-props", playerPropsText, "K=V,...: own player properties");
    app.add_option("--filter", filter, "lobby filter for joining, e.g. \"C0 = 1 AND C1 = 3\"");
    app.add_option("--seconds", seconds, "seconds to stay in the room")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--timeout", timeout, "seconds to wait for the server's welcome")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--log-level", logLevel, "error, warning, info or debug")
        ->check(CLI::IsMember({"error", "warning", "info", "debug"}))
        ->capture_default_str();
    app.add_flag("--invisible", invisible,
                 "the created room is hidden from join-random (joined by name only)");
    app.add_option("--show-after", showAfter,
                   "seconds in the room after which the master shows a hidden room")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--rejoin-seconds", rejoinSeconds,
                   "a created room keeps a dropped member's place this long")
        ->check(CLI::Range(0, 600));
    app.add_option("--drop-after", dropAfter,
                   "seconds in the room after which the link is cut (no leave)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--rejoin-after", rejoinAfter,
                   "seconds the cut lasts; then the place is taken back (with --drop-after)")
        ->check(CLI::NonNegativeNumber);
    CLI11_PARSE(app, argc, argv);

    std::string error;
    auto props = ParseProps(propsText, error);
    // Parsed only if the first list was good, so `error` still describes the list that failed.
    auto playerProps = props ? ParseProps(playerPropsText, error) : std::nullopt;
    if (!props || !playerProps) {
        std::fprintf(stderr, "quillet-roomctl: %s\n", error.c_str());
        return 2;
    }
    const bool verbose = logLevel == "info" || logLevel == "debug";

    auto cuttable = std::make_unique<CuttableTransport>(std::make_unique<EnetClientTransport>());
    // Taken before the move below empties the pointer. The transport object itself stays where it
    // is, so Cut and Restore reach the one the connection uses.
    CuttableTransport& link = *cuttable;  // owned by the connection
    RoomConnection connection(std::move(cuttable));
    ConnectSettings settings;
    // "a:1,b:2" makes a:1 the server address and b:2 another door. Empty pieces are skipped, so
    // stray commas do no harm. The step past the comma takes `at` beyond the size after the last
    // piece, which ends the loop.
    for (size_t at = 0; at <= server.size();) {
        size_t comma = server.find(',', at);
        if (comma == std::string::npos) comma = server.size();
        if (comma > at) {
            std::string door = server.substr(at, comma - at);
            if (settings.serverAddress.empty())
                settings.serverAddress = std::move(door);
            else
                settings.otherDoors.push_back(std::move(door));
        }
        at = comma + 1;
    }
    settings.gameVersion = version;
    settings.nickname = name;
    settings.connectTimeout = timeout;
    // Covers only a request that is refused at once; later failures arrive as events in the loop.
    if (connection.Connect(settings, MonotonicSeconds()) != ErrorCode::Ok) {
        Print({{"event", "error"},
               {"code", static_cast<int>(ErrorCode::InvalidRequest)},
               {"message", fmt::format("cannot connect to \"{}\"", server)}});
        return 1;
    }

    // Empty until a room is joined, so it serves both as the time to leave and as the sign that
    // the 30 second deadline no longer applies.
    std::optional<double> leaveAt;
    double showAt = -1;     // when the master shows the room; -1: not planned
    double cutAt = -1;      // when the link is cut; -1: not (or no longer) planned
    double restoreAt = -1;  // when the cut ends
    bool firstRoomReport = false;
    const double deadline = MonotonicSeconds() + 30;  // connect and join, at the latest
    // Each pass services the connection, handles every waiting event and then checks the timers,
    // all against one reading of the clock. A timer set by an event with a delay of 0 therefore
    // fires in the same pass.
    for (;;) {
        const double now = MonotonicSeconds();
        connection.Service(now);
        while (auto event = connection.PollEvent()) {
            // Goes to stderr, so that stdout holds nothing but JSON lines.
            if (verbose)
                std::fprintf(stderr, "quillet-roomctl: %s\n", RoomEventName(*event).data());
            if (std::holds_alternative<ConnectedEvent>(*event)) {
                Print({{"event", "connected"},
                       {"ping_ms", connection.pingMs()},
                       {"players_online", connection.playersOnline()}});
                ErrorCode code;
                // --create wins over --join, and --join over matchmaking; the flags are not
                // checked against each other.
                if (create) {
                    CreateRoomOptions options;
                    options.maxPlayers = maxPlayers;
                    options.rejoinSeconds = rejoinSeconds;
                    options.visible = !invisible;
                    options.roomProps = *props;
                    // Only int properties are offered to lobby filters: of "C0=1,MAP=x" the lobby
                    // sees C0, while MAP is just a room property.
                    for (const auto& [key, value] : *props) {
                        if (value.is<int32_t>()) options.lobbyKeys.push_back(key);
                    }
                    // Without --lobby both the name and the kind keep the defaults of
                    // CreateRoomOptions.
                    if (!lobby.empty()) {
                        options.lobby = lobby;
                        options.lobbyKind = LobbyKind::Default;
                    }
                    code = connection.CreateRoom(options);
                } else if (!joinName.empty()) {
                    code = connection.JoinRoom(joinName);
                } else {
                    JoinRandomOptions options;
                    options.filter = filter;
                    if (!lobby.empty()) {
                        options.lobby = lobby;
                        options.lobbyKind = LobbyKind::Default;
                    }
                    code = connection.JoinRandom(options);
                }
                // A request refused on the spot comes back as a code; one refused later arrives as
                // JoinFailedEvent.
                if (code != ErrorCode::Ok) {
                    Print({{"event", "error"},
                           {"code", static_cast<int>(code)},
                           {"message", ErrorCodeName(code)}});
                    return 1;
                }
            } else if (auto* joined = std::get_if<JoinedRoomEvent>(&*event)) {
                (void)joined;
                const int32_t me = connection.localMemberId();
                // Done here because the local member id is read from the joined room. With no
                // --player-props nothing is sent.
                if (!playerProps->empty()) connection.SetMemberProperties(me, *playerProps);
                // The token itself is never shown: only whether there is one.
                Print({{"event", "joined"},
                       {"me", me},
                       {"room", connection.room()->name},
                       {"server", connection.hostAddress()},
                       {"members", MemberIds(connection)},
                       {"master", connection.masterId()},
                       {"rejoin_seconds", connection.rejoinSeconds()},
                       {"token", connection.hasRejoinToken() ? "set" : "none"},
                       {"visible", connection.room()->visible},
                       {"room_props", ToJson(connection.room()->props)}});
                // If the room has properties, the next change event is taken as a repeat of those
                // printed above and skipped. An empty table expects no repeat, so the first change
                // is printed.
                firstRoomReport = !connection.room()->props.empty();
                // The stay is counted from joining, not from the start of the program, so a slow
                // connect does not shorten it.
                leaveAt = now + seconds;
                if (showAfter >= 0) showAt = now + showAfter;
                // Back to "not given", so that another joined event could not plan the same step
                // twice. dropAfter is treated alike.
                showAfter = -1;  // once
                if (dropAfter >= 0) cutAt = now + dropAfter;
                dropAfter = -1;  // once
            } else if (std::holds_alternative<CcuLimitEvent>(*event)) {
                Print({{"event", "ccu_limit"}});
            } else if (std::holds_alternative<RejoiningEvent>(*event)) {
                Print({{"event", "rejoining"}, {"rejoin_seconds", connection.rejoinSeconds()}});
            } else if (std::holds_alternative<RejoinedEvent>(*event)) {
                // Leaves leaveAt and the other timers alone: the time spent cut off counts towards
                // --seconds.
                Print({{"event", "rejoined"},
                       {"me", connection.localMemberId()},
                       {"room", connection.room()->name},
                       {"members", MemberIds(connection)},
                       {"master", connection.masterId()},
                       {"attempts", connection.rejoinAttempts()},
                       {"token", connection.hasRejoinToken() ? "set" : "none"}});
            } else if (auto* failed = std::get_if<JoinFailedEvent>(&*event)) {
                Print({{"event", "error"},
                       {"code", static_cast<int>(failed->code)},
                       {"message", failed->message}});
                // Ends the probe without trying another room.
                return 1;
            } else if (auto* e = std::get_if<MemberJoinedEvent>(&*event)) {
                Print({{"event", "member_joined"},
                       {"member", e->member},
                       {"members", MemberIds(connection)}});
            } else if (auto* e = std::get_if<MemberLeftEvent>(&*event)) {
                Print({{"event", "member_left"},
                       {"member", e->member},
                       {"members", MemberIds(connection)}});
            } else if (auto* e = std::get_if<MemberInactiveEvent>(&*event)) {
                Print({{"event", "member_inactive"}, {"member", e->member}});
            } else if (auto* e = std::get_if<MemberActiveEvent>(&*event)) {
                Print({{"event", "member_active"}, {"member", e->member}});
            } else if (auto* e = std::get_if<ObjectDestroyedEvent>(&*event)) {
                Print({{"event", "object_destroyed"}, {"view", e->viewId}, {"owner", e->owner}});
            } else if (auto* e = std::get_if<ObjectInstantiatedEvent>(&*event)) {
                Print({{"event", "object_instantiated"},
                       {"view", e->object.viewId},
                       {"owner", e->object.owner}});
            } else if (auto* e = std::get_if<MasterSwitchedEvent>(&*event)) {
                Print({{"event", "master_switched"}, {"master", e->master}});
            } else if (auto* e = std::get_if<RoomVisibleChangedEvent>(&*event)) {
                Print({{"event", "visible_changed"}, {"visible", e->visible}});
            } else if (auto* e = std::get_if<RoomPropertiesChangedEvent>(&*event)) {
                // The joined line already carried the room's properties.
                if (firstRoomReport) {
                    firstRoomReport = false;
                    // Moves on to the next waiting event, not to the next pass of the outer loop.
                    continue;
                }
                Print({{"event", "room_props"}, {"changed", ToJson(e->changed)}});
            } else if (auto* e = std::get_if<MemberPropertiesChangedEvent>(&*event)) {
                Print({{"event", "player_props"},
                       {"member", e->member},
                       {"changed", ToJson(e->changed)}});
            } else if (auto* e = std::get_if<ErrorEvent>(&*event)) {
                // Reported without ending the probe, unlike a failed join or a disconnection.
                Print({{"event", "error"},
                       {"code", static_cast<int>(e->code)},
                       {"message", e->message}});
            } else if (auto* e = std::get_if<DisconnectedEvent>(&*event)) {
                Print({{"event", "disconnected"},
                       {"cause", static_cast<int>(e->cause)},
                       {"message", e->message}});
                // An exit code of 1 even if the room had been joined, since the probe did not
                // leave by its own choice.
                return 1;
            }
        }
        if (showAt >= 0 && now >= showAt) {
            // Cleared before the request, so it is made once whatever the answer. The code printed
            // is only the immediate result; a change of the room shows up as "visible_changed".
            showAt = -1;
            const ErrorCode code = connection.SetRoomVisible(true);
            Print({{"event", "shown"}, {"code", static_cast<int>(code)}});
        }
        if (cutAt >= 0 && now >= cutAt) {
            cutAt = -1;
            // From here the loop goes on servicing the connection, but the transport neither sends
            // nor receives.
            link.Cut();
            // With --drop-after 2 --rejoin-after 3 and a join at 100 s, the cut starts at 102 s
            // and ends at 105 s. A --rejoin-after of 0 ends it in this same pass.
            restoreAt = now + rejoinAfter;
            Print({{"event", "link_cut"}, {"seconds", rejoinAfter}});
        }
        if (restoreAt >= 0 && now >= restoreAt) {
            restoreAt = -1;
            // Makes the transport report a timeout, which the connection can notice in its next
            // Service call and answer by reconnecting.
            link.Restore();
            Print({{"event", "link_restored"}});
        }
        // Waits for the link and the rejoin to be finished, because a leave sent over a cut link
        // would be lost. The stay can thus exceed --seconds: with 4 seconds, a cut at 2 and a
        // rejoin after 3, the time is up at 4 but leaving has to wait until after 5.
        if (leaveAt && now >= *leaveAt && !link.isCut() && !connection.rejoining()) break;
        // Applies only before the first join; once leaveAt is set, the probe may stay far longer
        // than 30 seconds.
        if (!leaveAt && now > deadline) {
            Print({{"event", "error"},
                   {"code", static_cast<int>(ErrorCode::InvalidRequest)},
                   {"message", "no room joined in time"}});
            return 1;
        }
        // Keeps the loop from spinning, at the price of events and timers being noticed up to
        // about 5 ms late.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    connection.LeaveRoom();
    // One more pass between the two calls, so that the leave can go out before Disconnect closes
    // the link.
    connection.Service(MonotonicSeconds());
    connection.Disconnect();
    return 0;
}
