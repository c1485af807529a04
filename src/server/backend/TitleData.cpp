/*
 * Reads and writes two key-value tables, title_data and settings, inside the caller's transaction.
 * Single and listed title_data reads share one path: SendGetOne issues the query and GetOne takes
 * its result. Writes are upserts, so a caller needs no check for an existing key.
 */
#include "server/backend/TitleData.h"

namespace quillet::backendd {

std::map<std::string, std::string> TitleData::Get(
    StoreTransaction& tx, const std::optional<std::vector<std::string>>& keys) {
    std::map<std::string, std::string> out;
    // No list means every row, while an empty list sends no query and gives an empty map.
    if (!keys) {
        for (const auto& row : tx.Query("SELECT data_key, data_value FROM title_data"))
            out[row.Text(0)] = row.Text(1);
        return out;
    }
    std::vector<Prefetched> queries;
    queries.reserve(keys->size());
    // All queries are sent before the first result is taken, so the reads need not wait for one
    // another. Results are matched to keys by index.
    for (const auto& key : *keys) queries.push_back(SendGetOne(tx, key));
    // A key without a row is left out of the map; a key listed twice is queried twice but fills
    // one entry.
    for (size_t i = 0; i < keys->size(); ++i)
        if (auto value = GetOne(tx, queries[i])) out[(*keys)[i]] = *value;
    return out;
}

std::optional<std::string> TitleData::GetOne(StoreTransaction& tx, const std::string& key) {
    return GetOne(tx, SendGetOne(tx, key));
}

Prefetched TitleData::SendGetOne(StoreTransaction& tx, const std::string& key) {
    return tx.Prefetch("SELECT data_value FROM title_data WHERE data_key = ?", {key});
}

std::optional<std::string> TitleData::GetOne(StoreTransaction& tx, const Prefetched& query) {
    auto rows = tx.Take(query);
    // An absent key gives nullopt, which keeps it distinct from a stored empty string.
    if (rows.empty()) return std::nullopt;
    return rows.front().Text(0);
}

void TitleData::Set(StoreTransaction& tx, const std::string& key, const std::string& value,
                    UnixMillis now) {
    tx.Exec(
        "INSERT INTO title_data (data_key, data_value, updated_at) VALUES (?, ?, ?) "
        "ON CONFLICT (data_key) DO UPDATE SET data_value = excluded.data_value, "
        "updated_at = excluded.updated_at",
        {key, value, now});
}

std::optional<std::string> Settings::Get(StoreTransaction& tx, const std::string& name) {
    auto row = tx.QueryOne("SELECT value FROM settings WHERE name = ?", {name});
    if (!row) return std::nullopt;
    return row->Text(0);
}

void Settings::Set(StoreTransaction& tx, const std::string& name, const std::string& value) {
    tx.Exec(
        "INSERT INTO settings (name, value) VALUES (?, ?) "
        "ON CONFLICT (name) DO UPDATE SET value = excluded.value",
        {name, value});
}

}  // namespace quillet::backendd
