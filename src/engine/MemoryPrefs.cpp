/*
 * Keeps the values in a sorted map and notes in a flag whether they have changed since they were
 * last saved or loaded. Readers give the fallback for a missing key or one of the other kind.
 */
#include "engine/MemoryPrefs.h"

namespace quillet {

std::int32_t MemoryPrefs::GetInt(std::string_view key, std::int32_t fallback) const {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return fallback;
    const auto* value = std::get_if<std::int32_t>(&it->second);
    return value ? *value : fallback;
}

void MemoryPrefs::SetInt(std::string_view key, std::int32_t value) {
    // Replaces a text under the same key too, and an equal value still sets the flag.
    entries_.insert_or_assign(std::string(key), value);
    dirty_ = true;
}

std::string MemoryPrefs::GetString(std::string_view key, std::string_view fallback) const {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::string(fallback);
    const auto* value = std::get_if<std::string>(&it->second);
    return value ? *value : std::string(fallback);
}

void MemoryPrefs::SetString(std::string_view key, std::string_view value) {
    entries_.insert_or_assign(std::string(key), std::string(value));
    dirty_ = true;
}

bool MemoryPrefs::Has(std::string_view key) const {
    return entries_.find(key) != entries_.end();
}

void MemoryPrefs::Delete(std::string_view key) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return;
    entries_.erase(it);
    dirty_ = true;
}

// Entries put in as a whole count as already saved, so the flag is cleared here, not set.
void MemoryPrefs::ReplaceAll(Entries entries) {
    entries_ = std::move(entries);
    dirty_ = false;
}

}  // namespace quillet
