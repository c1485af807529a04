#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/backend/Accounts.h"
#include "server/backend/ContentFiles.h"
#include "server/backend/RewardRules.h"
#include "server/backend/SqlStore.h"
#include "server/backend/TimeFormat.h"
#include "server/common/ServerLog.h"
#include "services/backend/wire/BackendErrors.h"

namespace quillet::backendd {

/// What every operation runs with: its transaction (the player's row already locked for
/// operations that write), the caller, the body and the server's fixed facts. The caller
/// commits a write that succeeds; an operation may commit earlier itself, once nothing it
/// still does can refuse, so that its last reads travel with the commit.
struct OperationContext {
    StoreTransaction& tx;
    std::string playerId;  ///< empty for sign-ins
    const nlohmann::json& body;
    UnixMillis now;
    const RewardRules& rules;
    const std::string& titleId;
    const std::string& publicUrl;
    const ContentFiles& content;
    std::function<uint64_t()> random;  ///< box draws
    server::ServerLog& log;
    /// For a write with a ticket: the player's row as it was locked, before this operation's
    /// own changes.
    std::optional<PlayerRow> player = std::nullopt;
};

/// An operation's answer: data for the success envelope, or an error of the table.
struct OperationReply {
    nlohmann::json data = nlohmann::json::object();
    std::optional<backend::BackendError> error;
    /// False for a success that must change nothing (a cloud function's refusal).
    bool commit = true;

    static OperationReply Ok(nlohmann::json data) { return {std::move(data), std::nullopt}; }
    static OperationReply Fail(backend::ErrorKind kind, std::string message) {
        return {nlohmann::json::object(), backend::BackendError::Make(kind, std::move(message))};
    }
};

}  // namespace quillet::backendd
