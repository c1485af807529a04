/*
 * Keeps the entries in a plain vector and finds a key by scanning it, so a lookup, write or
 * removal takes time linear in the table's size. Entries are added only through Set, which keeps
 * each key unique.
 */
#include "services/room/wire/PropertyTable.h"

#include <algorithm>

namespace quillet::room {

PropertyTable::PropertyTable(std::initializer_list<Entry> entries) {
    // A key listed twice keeps its first place and its last value.
    for (const auto& [key, value] : entries) Set(key, value);
}

// The pointer leads into the vector, so adding or erasing a key can invalidate it.
const Value* PropertyTable::Find(std::string_view key) const {
    for (const auto& entry : entries_) {
        if (entry.first == key) return &entry.second;
    }
    return nullptr;
}

void PropertyTable::Set(std::string_view key, Value value) {
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::string(key), std::move(value));
}

bool PropertyTable::Erase(std::string_view key) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& entry) { return entry.first == key; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

void PropertyTable::Merge(const PropertyTable& update) {
    for (const auto& [key, value] : update) {
        // Merging {a: null, c: 3} into {a: 1, b: 2} leaves {b: 2, c: 3}; Set itself would store
        // the null.
        if (value.isNull()) {
            Erase(key);
        } else {
            Set(key, value);
        }
    }
}

std::vector<std::string> PropertyTable::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const auto& entry : entries_) keys.push_back(entry.first);
    return keys;
}

}  // namespace quillet::room
