#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "services/backend/wire/BackendErrors.h"

namespace quillet::backend {

/// What came back for one operation: an HTTP status with its JSON body, or a failure to get
/// any answer.
struct TransportReply {
    int httpStatus = 0;
    nlohmann::json body;
    std::optional<int> retryAfterSeconds;  ///< the Retry-After header
    std::optional<BackendError> failure;   ///< ConnectionFailed or MalformedResponse
};

/// Carries one operation to a server. Implementations: HTTP on a worker thread, or the
/// in-process server core.
class BackendTransport {
public:
    virtual ~BackendTransport() = default;
    /// Sends "/Client/<operation>" with the body and, when not empty, the session ticket. done
    /// runs exactly once, on any thread, possibly before Send returns.
    virtual void Send(std::string_view operation, nlohmann::json body, std::string ticket,
                      std::function<void(TransportReply)> done) = 0;
};

}  // namespace quillet::backend
