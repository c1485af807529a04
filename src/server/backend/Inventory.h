#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/backend/Catalog.h"
#include "server/backend/RewardRules.h"
#include "server/backend/SqlStore.h"
#include "server/backend/TimeFormat.h"
#include "services/backend/wire/BackendRecords.h"

namespace quillet::backendd {

/// A player's items: one row per item id; consumables (boxes) count their remaining uses.
class Inventory {
public:
    static std::vector<backend::ItemInstance> List(StoreTransaction& tx,
                                                   const std::string& playerId);
    /// List in two steps: the query is sent first, to be read after others sent with it.
    static Prefetched SendList(StoreTransaction& tx, const std::string& playerId);
    static std::vector<backend::ItemInstance> List(StoreTransaction& tx, const Prefetched& query);
    static std::optional<backend::ItemInstance> Find(StoreTransaction& tx,
                                                     const std::string& playerId,
                                                     const std::string& itemId);
    /// Takes one use of a consumable; the item goes when its last use does. False when the
    /// player has none.
    static bool ConsumeOne(StoreTransaction& tx, const std::string& playerId,
                           const std::string& itemId);
};

/// Gives catalog items: a bundle gives its items and currencies, a consumable adds its uses
/// to the player's stack, anything else is given once (a second grant changes nothing).
class Grants {
public:
    Grants(StoreTransaction& tx, const RewardRules& rules, UnixMillis now)
        : tx_(tx), rules_(rules), now_(now) {}

    /// Appends what was given to `granted`; false when the item is not in the catalog.
    bool Give(const std::string& playerId, const CatalogEntry& entry,
              std::vector<backend::ItemInstance>& granted);
    bool Give(const std::string& playerId, const std::string& itemId,
              std::vector<backend::ItemInstance>& granted);

private:
    backend::ItemInstance GiveOne(const std::string& playerId, const CatalogEntry& entry);

    StoreTransaction& tx_;
    const RewardRules& rules_;
    UnixMillis now_;
};

}  // namespace quillet::backendd
