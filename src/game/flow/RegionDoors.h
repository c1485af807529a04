#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillet {

/// The doors of a region in the client's region table: one "host:port", or a list of them when
/// the region is served by a fleet of room servers (any of them lets a client in and sends it
/// on to the server holding its room).
class RegionDoors {
public:
    /// The doors an entry names: a non-empty string, or the non-empty strings of an array;
    /// nothing for anything else.
    static std::vector<std::string> Of(const nlohmann::json& entry);
    /// The door a client takes: the only one, or one of several by `draw`; empty when none.
    static std::string Pick(const std::vector<std::string>& doors, uint64_t draw);
    /// Every door once, in the order one connection tries them: the one Pick() takes first,
    /// then the others as the table lists them, going round.
    static std::vector<std::string> Order(const std::vector<std::string>& doors, uint64_t draw);
    /// The doors left once those that did not let this client in are set aside; all of them
    /// when none is left (each may have come back since).
    static std::vector<std::string> Without(const std::vector<std::string>& doors,
                                            const std::set<std::string>& failed);
    /// A comma-separated list of doors ("a:1,b:2"), its empty items skipped.
    static std::vector<std::string> Split(const std::string& list);
};

}  // namespace quillet
