// A region of the client's table served by one room server or by a fleet's several doors.
#include <gtest/gtest.h>

#include <set>

#include "game/flow/RegionDoors.h"

namespace quillet {
namespace {

using nlohmann::json;

TEST(RegionDoorsTest, AnEntryNamesOneDoorOrSeveralAndAnythingElseNone) {
    struct Case {
        json entry;
        std::vector<std::string> doors;
    };
    // A text entry gives one door. In an array, elements that are empty or not text are skipped
    // and the rest keep their order, so five elements can leave two doors. A bare number, an
    // object, null or an empty text gives an empty list and not an error.
    const Case cases[] = {
        {"10.0.0.1:5055", {"10.0.0.1:5055"}},
        {json::array({"a:1", "b:2"}), {"a:1", "b:2"}},
        {json::array({"a:1", 7, "", nullptr, "b:2"}), {"a:1", "b:2"}},
        {"", {}},
        {json::array(), {}},
        {5055, {}},
        {json::object({{"door", "a:1"}}), {}},
        {nullptr, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(RegionDoors::Of(c.entry), c.doors) << c.entry.dump();
    // Empty pieces between or after commas are dropped.
    EXPECT_EQ(RegionDoors::Split("a:1,,b:2,"), (std::vector<std::string>{"a:1", "b:2"}));
    EXPECT_TRUE(RegionDoors::Split(",").empty());
}

TEST(RegionDoorsTest, ClientsSpreadOverEveryDoor) {
    const std::vector<std::string> doors = {"a:1", "b:2", "c:3"};
    std::set<std::string> taken;
    // Six consecutive draws over three doors must reach each of them.
    for (uint64_t draw = 0; draw < 6; ++draw) taken.insert(RegionDoors::Pick(doors, draw));
    EXPECT_EQ(taken.size(), doors.size());
    // Without doors the result is an empty string, whatever the draw.
    EXPECT_EQ(RegionDoors::Pick({}, 4), "");
    EXPECT_EQ(RegionDoors::Pick({"a:1"}, 123456789), "a:1");
}

TEST(RegionDoorsTest, OneConnectionTriesEveryDoorOnceStartingWithThePickedOne) {
    const std::vector<std::string> doors = {"a:1", "b:2", "c:3"};
    for (uint64_t draw = 0; draw < 7; ++draw) {
        const std::vector<std::string> order = RegionDoors::Order(doors, draw);
        ASSERT_EQ(order.size(), doors.size());
        EXPECT_EQ(order.front(), RegionDoors::Pick(doors, draw));
        EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(), doors.size());
    }
    // Draw 4 over three doors starts at index 1 (4 % 3), runs on to c:3 and wraps round to a:1.
    EXPECT_EQ(RegionDoors::Order(doors, 4), (std::vector<std::string>{"b:2", "c:3", "a:1"}));
    EXPECT_TRUE(RegionDoors::Order({}, 3).empty());
}

TEST(RegionDoorsTest, ADoorThatFailedIsSetAsideUntilEveryOneHas) {
    const std::vector<std::string> doors = {"a:1", "b:2", "c:3"};
    struct Case {
        std::set<std::string> failed;
        std::vector<std::string> left;
    };
    // The doors left keep their order, and a failed address that is not in the list, such as x:9,
    // has no effect.
    const Case cases[] = {
        {{}, {"a:1", "b:2", "c:3"}},
        {{"b:2"}, {"a:1", "c:3"}},
        {{"a:1", "c:3", "x:9"}, {"b:2"}},
        {{"a:1", "b:2", "c:3"}, {"a:1", "b:2", "c:3"}},  // all failed: any may be back
    };
    for (const Case& c : cases) EXPECT_EQ(RegionDoors::Without(doors, c.failed), c.left);
}

}  // namespace
}  // namespace quillet
