#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/backend/SqlStore.h"
#include "services/backend/wire/BackendRecords.h"

namespace quillet::backendd {

inline constexpr const char* kStarterHero = "hero_001_blackman";
inline constexpr const char* kNormalBox = "box_00_normal";
inline constexpr const char* kFreeCoinBundle = "free_coin_bundle";

/// One catalog item as the server keeps it: what clients see, plus how many uses one grant
/// of a consumable gives.
struct CatalogEntry {
    backend::CatalogItem item;
    std::optional<int> usageCount;

    bool IsHero() const { return item.itemId.starts_with("hero"); }
    bool IsHidden() const;
    bool IsBundle() const { return item.bundle.has_value(); }

    nlohmann::json ToDocument() const;
    /// From the stored document or a seed file's entry (where CustomData may be an object).
    static std::variant<CatalogEntry, std::string> FromDocument(const nlohmann::json& document);
};

/// Checks a whole catalog: unique ids, hero ranks and custom data, box bundles that carry their
/// box count as first tag, bundle contents that exist, and the items the game relies on.
std::optional<std::string> ValidateCatalog(const std::vector<CatalogEntry>& catalog);

/// The catalog_items table.
class CatalogTable {
public:
    static std::vector<CatalogEntry> All(StoreTransaction& tx);
    static std::optional<CatalogEntry> Find(StoreTransaction& tx, const std::string& itemId);
    /// Replaces the whole catalog (seeding and the admin's reload).
    static void Replace(StoreTransaction& tx, const std::vector<CatalogEntry>& catalog);
};

}  // namespace quillet::backendd
