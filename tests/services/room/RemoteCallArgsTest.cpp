/*
 * Checks that decoding a remote call argument into an enumeration accepts an integer that names an
 * enumerator and refuses out-of-range integers, a float and an empty value.
 */
#include <climits>

#include <gtest/gtest.h>

#include "services/room/RemoteCalls.h"

namespace quillet {
namespace {

enum class Shade : int32_t { DARK = 0, DIM = 1, BRIGHT = 2 };
// The enumerators run from 0 without gaps, so a count of 3 stands for exactly 0, 1 and 2, and 3 is
// the first integer refused. An added enumerator needs a higher count.
constexpr int32_t EnumValueCount(Shade) {
    return 3;
}

TEST(RemoteCallArgsTest, AnEnumerationArgumentMustNameOneOfItsValues) {
    struct Case {
        room::Value value;
        bool accepted;
    };
    const Case cases[] = {
        {room::Value(int32_t{0}), true},
        {room::Value(int32_t{2}), true},
        {room::Value(int32_t{3}), false},
        {room::Value(int32_t{-1}), false},
        {room::Value(int32_t{INT_MAX}), false},
        {room::Value(int32_t{INT_MIN}), false},
        {room::Value(2.0f), false},
        {room::Value(), false},
    };
    for (const auto& c : cases) {
        // Starts at DIM (1), which no accepted case expects, so a decode that returned true
        // without writing the result would fail the comparison with 0 or 2.
        Shade out = Shade::DIM;
        EXPECT_EQ(ArgCodec<Shade>::Decode(c.value, nullptr, out), c.accepted)
            << room::DescribeValue(c.value);
        if (c.accepted) {
            EXPECT_EQ(static_cast<int32_t>(out), *c.value.get<int32_t>());
        }
    }
}

}  // namespace
}  // namespace quillet
