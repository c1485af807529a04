#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/backend/HeroModel.h"
#include "services/backend/wire/BackendRecords.h"

namespace quillet {

/// Reads the backend's catalog into the lobby's records. Only the catalog's own facts are read
/// here (ownership comes from the inventory); an entry that cannot be read is skipped with the
/// reason, so one bad entry never costs the whole catalog.
class CatalogReader {
public:
    static constexpr std::string_view kCoins = "CO";

    static bool IsHero(std::string_view itemId) { return itemId.substr(0, 4) == "hero"; }
    static bool IsBoxBundle(std::string_view itemId) {
        return itemId.size() > 10 && itemId.substr(0, 11) == "bundle_box_";
    }

    /// A hero entry: rank, coin price, faction, skin, bonuses, hidden flag. None (with the
    /// reason) when its custom data is not an object of decimal or text values.
    static std::optional<HeroModel> ReadHero(const backend::CatalogItem& item, std::string& why);
    /// A box bundle: its first tag is the number of boxes.
    static std::optional<BoxBundleModel> ReadBoxBundle(const backend::CatalogItem& item,
                                                       std::string& why);
    /// A whole 32-bit decimal ("-12", "7"); none for anything else.
    static std::optional<int> ParseDecimal(std::string_view text);
};

}  // namespace quillet
