#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/room/wire/Value.h"

namespace quillet::room {

/// A property table: text keys to typed values, iterated in the order keys were first set, so
/// every member walks a table (and the changed keys of an update) in the same order.
class PropertyTable {
public:
    using Entry = std::pair<std::string, Value>;

    PropertyTable() = default;
    PropertyTable(std::initializer_list<Entry> entries);

    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    const std::vector<Entry>& entries() const { return entries_; }

    /// The value under `key`, or null when the key is missing.
    const Value* Find(std::string_view key) const;
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }

    /// Sets `key`; an existing key keeps its place, a new one goes last.
    void Set(std::string_view key, Value value);
    /// Removes `key`; true when it was there.
    bool Erase(std::string_view key);
    void Clear() { entries_.clear(); }

    /// Applies an update: a null value removes its key, any other value is set.
    void Merge(const PropertyTable& update);

    /// The keys in order.
    std::vector<std::string> Keys() const;

    friend bool operator==(const PropertyTable& a, const PropertyTable& b) {
        return a.entries_ == b.entries_;
    }

private:
    std::vector<Entry> entries_;
};

}  // namespace quillet::room
