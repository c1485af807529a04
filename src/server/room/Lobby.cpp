/*
 * Keeps a set of room serials for each property value and answers a filter with the smallest set
 * among its equalities. The caller still has to check the other conditions on each candidate.
 */
#include "server/room/Lobby.h"

namespace quillet::roomd {

const std::set<uint64_t> Lobby::kNone;

void Lobby::Add(uint64_t serial, LobbyEntries entries) {
    rooms_.insert(serial);
    Update(serial, std::move(entries));
}

void Lobby::Remove(uint64_t serial) {
    Unindex(serial);
    entries_.erase(serial);
    rooms_.erase(serial);
}

void Lobby::Update(uint64_t serial, LobbyEntries entries) {
    if (rooms_.count(serial) == 0) return;
    // Must come before entries_ is replaced, since the old entries tell which lists hold the room.
    Unindex(serial);
    for (const auto& entry : entries) index_[entry].insert(serial);
    entries_[serial] = std::move(entries);
}

void Lobby::Unindex(uint64_t serial) {
    auto it = entries_.find(serial);
    if (it == entries_.end()) return;
    for (const auto& entry : it->second) {
        auto list = index_.find(entry);
        if (list == index_.end()) continue;
        list->second.erase(serial);
        // Empty lists are removed so that the index does not grow with values no room has any
        // more.
        if (list->second.empty()) index_.erase(list);
    }
    it->second.clear();
}

const std::set<uint64_t>& Lobby::Candidates(const LobbyEntries& required) const {
    const std::set<uint64_t>* best = &rooms_;
    for (const auto& entry : required) {
        auto list = index_.find(entry);
        if (list == index_.end()) return kNone;
        if (list->second.size() < best->size()) best = &list->second;
    }
    return *best;
}

}  // namespace quillet::roomd
