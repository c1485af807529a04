#pragma once

#include <string_view>

namespace quillet {

namespace backend {
struct BackendError;
}

/// Why an account request failed. The text is the reason as the lobby shows it after
/// "UI.Message." (sign-in) and as it is logged.
enum class AccountFailure {
    Network,          ///< no answer, or an answer that cannot be read
    ServerError,      ///< the backend failed (5xx) or asked to wait (too many requests)
    Refused,          ///< the backend answered and refused the request
    InMaintenance,    ///< the title is in maintenance
    BelowMinVersion,  ///< this build is older than the title's minimum version
};

std::string_view AccountFailureText(AccountFailure failure);
AccountFailure AccountFailureOf(const backend::BackendError& error);
/// Failures after which the same request may succeed later without any change.
inline bool IsTransient(AccountFailure failure) {
    return failure == AccountFailure::Network || failure == AccountFailure::ServerError;
}

}  // namespace quillet
