#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "server/backend/ContentFiles.h"
#include "server/backend/RewardRules.h"
#include "server/backend/SqlStore.h"
#include "server/backend/TimeFormat.h"
#include "server/common/ServerLog.h"
#include "services/backend/wire/BackendErrors.h"

namespace quillet::backendd {

struct CoreConfig {
    std::string titleId = "5EED";
    /// The address content links are built on ("http://host:port"); empty: links are file://
    /// paths (the in-process backend, which has no HTTP front).
    std::string publicUrl;
    /// Seed data and served files; may be empty once the store has been seeded.
    std::filesystem::path contentDir;
    WallClock clock = SystemWallClock();
    /// Seeds the box draws; none draws from the operating system's generator.
    std::optional<uint64_t> randomSeed;
};

/// One answer: the HTTP status and the JSON envelope, plus Retry-After for 429.
struct CoreResponse {
    int httpStatus = 200;
    nlohmann::json body;
    std::optional<int> retryAfterSeconds;
};

/// Asked after the ticket names a player: a number of seconds to wait refuses the call.
using CallAdmission = std::function<std::optional<int>(const std::string& playerId)>;

/// The backend without any transport: an operation name, a JSON body and a session ticket in,
/// an envelope out. Every operation runs in one store transaction that commits only when the
/// answer is a success, so a refused or failed call changes nothing. Thread-safe; the HTTP
/// server calls it from its worker threads, the in-process backend from the game's thread.
class BackendCore {
public:
    /// Migrates the store, seeds it on first start, applies missed statistic resets.
    static std::variant<std::unique_ptr<BackendCore>, std::string> Open(
        std::unique_ptr<Store> store, CoreConfig config, server::ServerLog& log);

    CoreResponse Handle(std::string_view operation, const nlohmann::json& body,
                        std::string_view ticket, const CallAdmission& admit = {});
    /// The same from body text, refusing what is not JSON or nests too deeply.
    CoreResponse HandleText(std::string_view operation, std::string_view body,
                            std::string_view ticket, const CallAdmission& admit = {});

    static bool IsSignIn(std::string_view operation);
    static bool IsKnownOperation(std::string_view operation);
    static CoreResponse ErrorResponse(const backend::BackendError& error);

    const ContentFiles& content() const { return content_; }
    const CoreConfig& config() const { return config_; }
    /// Set once the HTTP server knows its address.
    void SetPublicUrl(std::string url);
    Store& store() { return *store_; }

private:
    BackendCore(std::unique_ptr<Store> store, CoreConfig config, RewardRules rules,
                ContentFiles content, server::ServerLog& log);

    void ApplyDueResets(UnixMillis now);
    uint64_t NextRandom();

    std::unique_ptr<Store> store_;
    CoreConfig config_;
    RewardRules rules_;
    ContentFiles content_;
    server::ServerLog& log_;
    std::mutex randomMutex_;
    std::mt19937_64 random_;
    std::atomic<UnixMillis> nextReset_{0};
};

}  // namespace quillet::backendd
