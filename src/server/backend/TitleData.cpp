#include "server/backend/TitleData.h"

namespace quillet::backendd {

std::map<std::string, std::string> TitleData::Get(
    StoreTransaction& tx, const std::optional<std::vector<std::string>>& keys) {
    std::map<std::string, std::string> out;
    if (!keys) {
        for (const auto& row : tx.Query("SELECT data_key, data_value FROM title_data"))
            out[row.Text(0)] = row.Text(1);
        return out;
    }
    for (const auto& key : *keys)
        if (auto value = GetOne(tx, key)) out[key] = *value;
    return out;
}

std::optional<std::string> TitleData::GetOne(StoreTransaction& tx, const std::string& key) {
    auto row = tx.QueryOne("SELECT data_value FROM title_data WHERE data_key = ?", {key});
    if (!row) return std::nullopt;
    return row->Text(0);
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
