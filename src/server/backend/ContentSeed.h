#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/backend/Catalog.h"
#include "server/backend/Coupons.h"
#include "server/backend/SqlStore.h"
#include "server/backend/TimeFormat.h"

namespace quillet::backendd {

/// The operator's starting data, read from a content folder (catalog.json, title_data.json,
/// coupons.json, rewards.json) and checked as a whole before any of it is used.
struct ContentSeed {
    std::vector<CatalogEntry> catalog;
    std::map<std::string, std::string> titleData;
    std::vector<CouponDefinition> coupons;
    nlohmann::json rewards;

    static std::variant<ContentSeed, std::string> Load(const std::filesystem::path& folder);
    static std::variant<std::vector<CatalogEntry>, std::string> LoadCatalog(
        const std::filesystem::path& file);

    /// Writes everything into an empty store, once: later starts keep what the operator has
    /// changed since. A store never seeded needs a seed; answers an error text otherwise.
    static std::optional<std::string> ApplyOnFirstStart(Store& store, const ContentSeed* seed,
                                                        UnixMillis now, bool* applied = nullptr);
};

}  // namespace quillet::backendd
