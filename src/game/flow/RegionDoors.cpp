/*
 * Turns a region table entry or a comma-separated string into a list of doors, and chooses among
 * doors by a number the caller supplies. Nothing is kept between calls and no random number is
 * drawn here, so the same list and `draw` give the same result. Passing one `draw` to both Pick
 * and Order puts the picked door first in the order.
 */
#include "game/flow/RegionDoors.h"

namespace quillet {

std::vector<std::string> RegionDoors::Of(const nlohmann::json& entry) {
    std::vector<std::string> doors;
    if (entry.is_string()) {
        if (!entry.get_ref<const std::string&>().empty()) doors.push_back(entry.get<std::string>());
    } else if (entry.is_array()) {
        for (const auto& door : entry)
            if (door.is_string() && !door.get_ref<const std::string&>().empty())
                doors.push_back(door.get<std::string>());
    }
    return doors;
}

std::string RegionDoors::Pick(const std::vector<std::string>& doors, uint64_t draw) {
    if (doors.empty()) return {};
    return doors[draw % doors.size()];
}

std::vector<std::string> RegionDoors::Order(const std::vector<std::string>& doors, uint64_t draw) {
    std::vector<std::string> order;
    order.reserve(doors.size());
    // With three doors and a draw of 7 the start is 7 % 3 = 1, so the order is doors 1, 2, 0. An
    // empty list never enters the loop, which keeps the modulo from dividing by zero.
    for (size_t i = 0; i < doors.size(); ++i)
        order.push_back(doors[(draw % doors.size() + i) % doors.size()]);
    return order;
}

std::vector<std::string> RegionDoors::Without(const std::vector<std::string>& doors,
                                              const std::set<std::string>& failed) {
    std::vector<std::string> left;
    for (const std::string& door : doors)
        if (!failed.count(door)) left.push_back(door);
    return left.empty() ? doors : left;
}

std::vector<std::string> RegionDoors::Split(const std::string& list) {
    std::vector<std::string> doors;
    size_t at = 0;
    while (at <= list.size()) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        // In "a:1,,b:2" the second comma is found at 4, where `at` already stands, so nothing is
        // added. Spaces around a door are kept.
        if (comma > at) doors.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    return doors;
}

}  // namespace quillet
