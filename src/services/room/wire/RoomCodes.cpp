/*
 * Maps the room protocol's numeric codes to short texts. The name functions return views of string
 * literals, so a result stays valid for the whole run and nothing is allocated. IsKnownErrorCode
 * builds on ErrorCodeName and its fallback text instead of keeping its own list of codes.
 */
#include "services/room/wire/RoomCodes.h"

namespace quillet::room {

std::string_view ErrorCodeName(ErrorCode code) {
    switch (code) {
        case ErrorCode::Ok:
            return "ok";
        case ErrorCode::InvalidRequest:
            return "invalid request";
        case ErrorCode::NotInRoom:
            return "not in a room";
        case ErrorCode::AlreadyInRoom:
            return "already in a room";
        case ErrorCode::NoMatchFound:
            return "no match found";
        case ErrorCode::GameFull:
            return "room full";
        case ErrorCode::GameClosed:
            return "room closed";
        case ErrorCode::GameDoesNotExist:
            return "room does not exist";
        case ErrorCode::GameIdAlreadyExists:
            return "room name already exists";
        case ErrorCode::InvalidFilter:
            return "invalid filter";
        case ErrorCode::PermissionDenied:
            return "permission denied";
        case ErrorCode::LimitExceeded:
            return "limit exceeded";
        case ErrorCode::UnknownObject:
            return "unknown object";
        case ErrorCode::InvalidViewId:
            return "invalid view id";
        case ErrorCode::RoomExhausted:
            return "room exhausted";
    }
    // Reached by a number without an enumerator, such as 4 in the gap between 3 and 10. With no
    // default label in the switch, a compiler can warn when a new code lacks its case.
    return "unknown error";
}

bool IsKnownErrorCode(int32_t code) {
    // The literal must match the fallback in ErrorCodeName: if only one changed, every number
    // would count as known. So 14 gives true, 4 gives false, and 0 (Ok) is known too. The cast is
    // defined for any int32_t because the enum fixes that underlying type.
    return ErrorCodeName(static_cast<ErrorCode>(code)) != "unknown error";
}

// A new cause needs a case here as well as a higher kDisconnectCauseCount.
std::string_view DisconnectCauseName(DisconnectCause cause) {
    switch (cause) {
        case DisconnectCause::None:
            return "none";
        case DisconnectCause::ClientDisconnect:
            return "client disconnect";
        case DisconnectCause::ServerShutdown:
            return "server shutdown";
        case DisconnectCause::ConnectFailed:
            return "connect failed";
        case DisconnectCause::ConnectionLost:
            return "connection lost";
        case DisconnectCause::MaxCcuReached:
            return "concurrent-user limit reached";
        case DisconnectCause::ProtocolError:
            return "protocol error";
        case DisconnectCause::RateLimited:
            return "rate limited";
        case DisconnectCause::HandshakeTimeout:
            return "handshake timeout";
        case DisconnectCause::InvalidAuthentication:
            return "invalid authentication";
    }
    return "unknown cause";
}

std::string_view LobbyKindName(LobbyKind kind) {
    // There is no unknown text here: any value but Filterable, even 7, reads "default".
    return kind == LobbyKind::Filterable ? "filterable" : "default";
}

std::string_view CallTargetName(CallTarget target) {
    switch (target) {
        case CallTarget::All:
            return "all";
        case CallTarget::Others:
            return "others";
        case CallTarget::Master:
            return "master";
        case CallTarget::Member:
            return "member";
    }
    // The first value to land here is 4, equal to kCallTargetCount.
    return "unknown";
}

// Random is 0 and the initial kind in JoinResult and Redirect, so a kind left unset reads "join
// random".
std::string_view JoinKindName(JoinKind kind) {
    switch (kind) {
        case JoinKind::Random:
            return "join random";
        case JoinKind::Create:
            return "create";
        case JoinKind::ByName:
            return "join by name";
        case JoinKind::Rejoin:
            return "rejoin";
    }
    return "unknown";
}

}  // namespace quillet::room
