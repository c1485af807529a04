#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/backend/Coupons.h"
#include "server/backend/SqlStore.h"
#include "server/backend/TimeFormat.h"

namespace quillet::backendd {

/// What an admin command prints (always JSON) and its exit code.
struct AdminResult {
    int exitCode = 0;
    nlohmann::json output;

    static AdminResult Error(std::string message) { return {1, {{"error", std::move(message)}}}; }
};

/// The operator's commands. Each is one store transaction, so they are safe while servers run
/// on the same store; statistic resets are exactly the scheduled reset.
class AdminCommands {
public:
    AdminCommands(Store& store, WallClock clock) : store_(store), clock_(std::move(clock)) {}

    /// Migrates the schema first (a store may be administered before the server first ran).
    std::optional<std::string> Prepare();

    AdminResult TitleDataSet(const std::string& key, const std::string& value);
    AdminResult TitleDataGet(const std::optional<std::string>& key);
    AdminResult CouponAdd(const CouponDefinition& coupon);
    /// PLAYER is a player id or a full display name.
    AdminResult Grant(const std::string& player, const std::string& currency, long long amount);
    AdminResult PlayerShow(const std::string& player);
    AdminResult StatisticReset(const std::string& name);
    /// Replaces the catalog with the folder's catalog.json (the seed is read only once).
    AdminResult CatalogReload(const std::filesystem::path& contentDir);

private:
    Store& store_;
    WallClock clock_;
};

}  // namespace quillet::backendd
