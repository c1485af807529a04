/*
 * Keeps players' items as rows read and written through the caller's transaction, which nothing
 * here commits. Grants resolves an id through the catalog, opens a bundle into its parts and
 * writes each part as a new row or as more uses on an existing one. Writes whose result is not
 * needed are queued with Send, so their order against later reads in the same transaction matters.
 */
#include "server/backend/Inventory.h"

#include "server/backend/Crypto.h"
#include "server/backend/Wallet.h"

namespace quillet::backendd {

using backend::ItemInstance;

namespace {

// Columns are read by index, so the SELECT lists in SendList and Find must keep this order. A null
// fourth column leaves remainingUses unset, which marks an item without a use count.
ItemInstance FromRow(const SqlRow& row) {
    ItemInstance item;
    item.itemInstanceId = row.Text(0);
    item.itemId = row.Text(1);
    item.itemClass = row.Text(2);
    if (!row.IsNull(3)) item.remainingUses = static_cast<int>(row.Int(3));
    return item;
}

}  // namespace

std::vector<ItemInstance> Inventory::List(StoreTransaction& tx, const std::string& playerId) {
    return List(tx, SendList(tx, playerId));
}

Prefetched Inventory::SendList(StoreTransaction& tx, const std::string& playerId) {
    // Items of one grant share its timestamp, so item_id settles their order.
    return tx.Prefetch(
        "SELECT instance_id, item_id, item_class, remaining_uses FROM inventory "
        "WHERE player_id = ? ORDER BY granted_at, item_id",
        {playerId});
}

std::vector<ItemInstance> Inventory::List(StoreTransaction& tx, const Prefetched& query) {
    std::vector<ItemInstance> out;
    for (const auto& row : tx.Take(query)) out.push_back(FromRow(row));
    return out;
}

std::optional<ItemInstance> Inventory::Find(StoreTransaction& tx, const std::string& playerId,
                                            const std::string& itemId) {
    auto row = tx.QueryOne(
        "SELECT instance_id, item_id, item_class, remaining_uses FROM inventory "
        "WHERE player_id = ? AND item_id = ?",
        {playerId, itemId});
    if (!row) return std::nullopt;
    return FromRow(*row);
}

bool Inventory::ConsumeOne(StoreTransaction& tx, const std::string& playerId,
                           const std::string& itemId) {
    // Test and decrement are one statement, so the count cannot go below zero. A null count fails
    // the comparison, so items without uses are not consumed.
    const int64_t changed = tx.Exec(
        "UPDATE inventory SET remaining_uses = remaining_uses - 1 "
        "WHERE player_id = ? AND item_id = ? AND remaining_uses >= 1",
        {playerId, itemId});
    if (changed != 1) return false;
    // Matches only a stack just emptied: 1 becomes 0 and goes, 3 becomes 2 and stays.
    tx.Send("DELETE FROM inventory WHERE player_id = ? AND item_id = ? AND remaining_uses <= 0",
            {playerId, itemId});
    return true;
}

ItemInstance Grants::GiveOne(const std::string& playerId, const CatalogEntry& entry) {
    const auto& id = entry.item.itemId;
    if (auto existing = Inventory::Find(tx_, playerId, id)) {
        if (!entry.usageCount) return *existing;
        tx_.Send(
            "UPDATE inventory SET remaining_uses = COALESCE(remaining_uses, 0) + ? "
            "WHERE player_id = ? AND item_id = ?",
            {int64_t{*entry.usageCount}, playerId, id});
        // Repeats the SQL sum in memory to save a read: 2 left plus 5 granted answers 7.
        existing->remainingUses = existing->remainingUses.value_or(0) + *entry.usageCount;
        return *existing;
    }
    ItemInstance item;
    item.itemId = id;
    item.itemClass = entry.item.itemClass;
    item.itemInstanceId = RandomHex(8);
    item.remainingUses = entry.usageCount;
    // Stays null for an item without uses, as FromRow expects.
    SqlValue uses;
    if (entry.usageCount) uses = int64_t{*entry.usageCount};
    tx_.Send(
        "INSERT INTO inventory (instance_id, player_id, item_id, item_class, remaining_uses, "
        "granted_at) VALUES (?, ?, ?, ?, ?, ?)",
        {item.itemInstanceId, playerId, id, item.itemClass, uses, now_});
    return item;
}

bool Grants::Give(const std::string& playerId, const CatalogEntry& entry,
                  std::vector<ItemInstance>& granted) {
    if (!entry.IsBundle()) {
        granted.push_back(GiveOne(playerId, entry));
        return true;
    }
    // A missing item stops the loop after earlier ones were written; only leaving the transaction
    // uncommitted undoes those.
    for (const auto& itemId : entry.item.bundle->bundledItems) {
        auto inner = CatalogTable::Find(tx_, itemId);
        if (!inner) return false;
        auto item = GiveOne(playerId, *inner);
        // A bundle of five boxes answers one stack of boxes, not five entries.
        bool merged = false;
        for (auto& g : granted)
            if (g.itemId == item.itemId) {
                // Replaces rather than adds, because GiveOne already answers the stack's new
                // total.
                g = item;
                merged = true;
            }
        if (!merged) granted.push_back(item);
    }
    // Currencies come last, so a missing item returns before the wallet changes.
    Wallet wallet(tx_, rules_, now_);
    for (const auto& [code, amount] : entry.item.bundle->bundledVirtualCurrencies)
        wallet.Add(playerId, code, amount);
    return true;
}

bool Grants::Give(const std::string& playerId, const std::string& itemId,
                  std::vector<ItemInstance>& granted) {
    auto entry = CatalogTable::Find(tx_, itemId);
    if (!entry) return false;
    return Give(playerId, *entry, granted);
}

}  // namespace quillet::backendd
