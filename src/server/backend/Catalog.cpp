#include "server/backend/Catalog.h"

#include <cctype>
#include <charconv>
#include <set>

#include "services/backend/wire/BackendCodec.h"

namespace quillet::backendd {

using nlohmann::json;

namespace {

// The whole text must be one int. "12" gives 12, while "12a" stops early, "+5" is not accepted by
// from_chars and "99999999999" overflows, so all three give nothing. "-3" is accepted.
std::optional<int> ParseInt(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool IsDecimal(const std::string& text) {
    return ParseInt(text).has_value();
}

bool IsPlainId(const std::string& id) {
    // Between 1 and 64 characters are allowed.
    if (id.empty() || id.size() > 64) return false;
    // The cast matters: std::isalnum is undefined for negative values, which a plain char can hold
    // for bytes above 127.
    for (char c : id)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

const std::set<std::string> kRanks = {"hero_normal", "hero_rare", "hero_heroic", "hero_legendary"};

}  // namespace

bool CatalogEntry::IsHidden() const {
    // Matches the word anywhere inside a tag, so a longer tag that contains "hidden" hides the
    // item too.
    for (const auto& tag : item.tags)
        if (tag.find("hidden") != std::string::npos) return true;
    return false;
}

json CatalogEntry::ToDocument() const {
    json document = backend::ToJson(item);
    // The usage count is kept outside the client's item record, so it is added here for
    // FromDocument to find when the row is read back.
    if (usageCount) document["Consumable"] = {{"UsageCount", *usageCount}};
    return document;
}

std::variant<CatalogEntry, std::string> CatalogEntry::FromDocument(const json& document) {
    if (!document.is_object()) return std::string("a catalog item must be an object");
    // A copy, because CustomData may be rewritten below and the caller's document is const.
    json wire = document;
    // Seed files write custom data as an object; clients receive it as a JSON text.
    if (auto custom = wire.find("CustomData"); custom != wire.end() && custom->is_object()) {
        // An object such as {"skin":"1"} becomes the text of that object, while {"skin":1} is
        // refused because the value is a number. Custom data that is already text skips this
        // block.
        for (const auto& [key, value] : custom->items())
            if (!value.is_string())
                return "catalog item " + document.value("ItemId", std::string("?")) +
                       ": CustomData." + key + " must be a string";
        *custom = custom->dump();
    }
    CatalogEntry entry;
    if (auto error = backend::FromJson(wire, entry.item)) return *error;
    if (auto consumable = document.find("Consumable"); consumable != document.end()) {
        auto count = consumable->is_object() ? consumable->find("UsageCount") : consumable->end();
        // The order of the tests matters: count is dereferenced only after it is known to exist.
        // The range is checked as long long, from 1 to 1000000, so the later conversion to int
        // cannot overflow.
        if (!consumable->is_object() || count == consumable->end() || !count->is_number_integer() ||
            count->get<long long>() < 1 || count->get<long long>() > 1000000)
            return "catalog item " + entry.item.itemId +
                   ": Consumable.UsageCount must be a positive integer";
        entry.usageCount = count->get<int>();
    }
    return entry;
}

std::optional<std::string> ValidateCatalog(const std::vector<CatalogEntry>& catalog) {
    // All ids are gathered in a first pass, so in the second a bundle may name an item that is
    // listed after it. The first problem found ends the check.
    std::set<std::string> ids;
    for (const auto& entry : catalog) {
        const auto& item = entry.item;
        if (!IsPlainId(item.itemId))
            return "catalog item id \"" + item.itemId + "\" must be letters, digits, _ or -";
        if (!ids.insert(item.itemId).second)
            return "catalog item " + item.itemId + " is listed twice";
        // Currency codes have exactly two characters. A price of zero is allowed, a negative one
        // is not.
        for (const auto& [code, price] : item.virtualCurrencyPrices)
            if (price < 0 || code.size() != 2)
                return "catalog item " + item.itemId + ": bad price " + code;
    }
    for (const auto& entry : catalog) {
        const auto& item = entry.item;
        const std::string where = "catalog item " + item.itemId;
        if (entry.IsHero()) {
            if (!kRanks.count(item.itemClass))
                return where +
                       ": a hero's ItemClass must be hero_normal, hero_rare, "
                       "hero_heroic or hero_legendary";
            // Missing custom data is read as an empty object, so a hero without any is refused
            // below for lacking its two keys. Unparsable text gives a discarded value, which fails
            // the object test.
            json custom =
                json::parse(item.customData.empty() ? "{}" : item.customData, nullptr, false);
            if (!custom.is_object()) return where + ": CustomData must be a JSON object";
            if (!custom.contains("faction") || !custom.contains("skin"))
                return where + ": CustomData needs \"faction\" and \"skin\"";
            // Apart from "faction", each value must be the text of a whole number: "3" passes,
            // "3.5" does not.
            for (const auto& [key, value] : custom.items()) {
                if (!value.is_string()) return where + ": CustomData." + key + " must be a string";
                if (key != "faction" && !IsDecimal(value.get<std::string>()))
                    return where + ": CustomData." + key + " must be a whole number";
            }
            if (!item.virtualCurrencyPrices.count("CO")) return where + ": a hero needs a CO price";
        }
        if (entry.IsBundle()) {
            int boxes = 0;
            for (const auto& bundled : item.bundle->bundledItems) {
                if (!ids.count(bundled)) return where + ": bundles the unknown item " + bundled;
                if (bundled.starts_with("bundle")) return where + ": a bundle inside a bundle";
                // Repeated entries count separately, so a bundle that lists the normal box three
                // times holds three boxes.
                if (bundled == kNormalBox) ++boxes;
            }
            if (item.itemId.size() > 10 && item.itemId.starts_with("bundle_box_")) {
                // A bundle with five normal boxes needs "5" as its first tag. A tag that is no
                // number parses to nothing, which compares unequal to any count, and a bundle
                // without boxes is refused even if its tag says "0".
                if (item.tags.empty() || ParseInt(item.tags.front()) != boxes || boxes == 0)
                    return where + ": a box bundle's first tag must be its number of boxes";
            }
        }
    }
    for (const char* required : {kStarterHero, kNormalBox, kFreeCoinBundle})
        if (!ids.count(required)) return std::string("the catalog must hold ") + required;
    return std::nullopt;
}

std::vector<CatalogEntry> CatalogTable::All(StoreTransaction& tx) {
    std::vector<CatalogEntry> out;
    // The order is the one Replace stored, so clients get the items in the order of the source
    // catalog.
    for (const auto& row : tx.Query("SELECT document FROM catalog_items ORDER BY sort_order")) {
        json document = json::parse(row.Text(0), nullptr, false);
        auto entry = CatalogEntry::FromDocument(document);
        // A row whose document cannot be read is left out, and the remaining items are still
        // returned.
        if (auto* e = std::get_if<CatalogEntry>(&entry)) out.push_back(std::move(*e));
    }
    return out;
}

std::optional<CatalogEntry> CatalogTable::Find(StoreTransaction& tx, const std::string& itemId) {
    auto row = tx.QueryOne("SELECT document FROM catalog_items WHERE item_id = ?", {itemId});
    // A missing row and an unreadable document look the same to the caller: both give no entry.
    if (!row) return std::nullopt;
    auto entry = CatalogEntry::FromDocument(json::parse(row->Text(0), nullptr, false));
    if (auto* e = std::get_if<CatalogEntry>(&entry)) return std::move(*e);
    return std::nullopt;
}

void CatalogTable::Replace(StoreTransaction& tx, const std::vector<CatalogEntry>& catalog) {
    // Delete and inserts belong to the caller's transaction, so other transactions do not see a
    // half-filled table once it commits as a whole. The entries should have passed ValidateCatalog
    // first, as nothing is checked here.
    tx.Exec("DELETE FROM catalog_items");
    int64_t order = 0;
    for (const auto& entry : catalog)
        tx.Exec("INSERT INTO catalog_items (item_id, sort_order, document) VALUES (?, ?, ?)",
                {entry.item.itemId, order++, entry.ToDocument().dump()});
}

}  // namespace quillet::backendd
