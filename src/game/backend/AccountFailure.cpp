/*
 * Reduces failed account requests to a few reasons and gives each reason its text. A BackendError
 * is classed first by its kind, then by its HTTP status.
 */
#include "game/backend/AccountFailure.h"

#include "services/backend/wire/BackendErrors.h"

namespace quillet {

std::string_view AccountFailureText(AccountFailure failure) {
    switch (failure) {
        case AccountFailure::Network:
            return "network";
        case AccountFailure::ServerError:
            return "server_error";
        case AccountFailure::Refused:
            return "refused";
        case AccountFailure::InMaintenance:
            return "in_maintenence";
        case AccountFailure::BelowMinVersion:
            return "below_min_version";
    }
    // Reached only by a value outside the enumerators, since every named one returns above.
    return "network";
}

AccountFailure AccountFailureOf(const backend::BackendError& error) {
    using backend::ErrorKind;
    switch (error.kind) {
        case ErrorKind::ConnectionFailed:
        case ErrorKind::MalformedResponse:
            return AccountFailure::Network;
        case ErrorKind::InternalServerError:
        case ErrorKind::TooManyRequests:
            return AccountFailure::ServerError;
        default:
            break;
    }
    // Kinds not named above are judged by status: 503 gives ServerError, which IsTransient
    // accepts, while 404 gives Refused, which it does not.
    return error.httpStatus >= 500 ? AccountFailure::ServerError : AccountFailure::Refused;
}

}  // namespace quillet
