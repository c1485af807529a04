#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quillet::roomd {

/// Integer lobby-visible properties of a room, as (key, value).
using LobbyEntries = std::vector<std::pair<std::string, int32_t>>;

/// The rooms of one lobby by serial (creation order), with an index of their integer
/// lobby-visible properties, so that matchmaking looks only at the rooms a filter can match.
class Lobby {
public:
    void Add(uint64_t serial, LobbyEntries entries);
    void Remove(uint64_t serial);
    /// Replaces the indexed properties of a room of this lobby.
    void Update(uint64_t serial, LobbyEntries entries);
    bool empty() const { return rooms_.empty(); }
    size_t size() const { return rooms_.size(); }

    /// The rooms that may satisfy a filter whose matches all hold these equalities, oldest first:
    /// the shortest of their index lists, or every room when there are none.
    const std::set<uint64_t>& Candidates(const LobbyEntries& required) const;

private:
    void Unindex(uint64_t serial);

    std::set<uint64_t> rooms_;
    std::map<uint64_t, LobbyEntries> entries_;
    std::map<std::pair<std::string, int32_t>, std::set<uint64_t>> index_;
    static const std::set<uint64_t> kNone;
};

}  // namespace quillet::roomd
