// Where a server of the fleet may send a client.
#include <gtest/gtest.h>

#include "services/room/RedirectPolicy.h"

namespace quillet::room {
namespace {

// The verdict depends on both addresses. From a public door, loopback, private, link-local and
// unresolvable targets are refused, also when written as IPv6 or as IPv4 mapped into IPv6. A door
// that is itself on loopback or in a private network may send clients to such targets.
TEST(RedirectPolicyTest, APublicDoorNeverSendsAClientIntoAPrivateNetwork) {
    struct Case {
        const char* door;
        const char* target;
        bool allowed;
    };
    const Case cases[] = {
        {"203.0.113.7:5055", "198.51.100.9:5055", true},
        {"203.0.113.7:5055", "127.0.0.1:5055", false},
        {"203.0.113.7:5055", "10.1.2.3:5055", false},
        {"203.0.113.7:5055", "172.20.0.1:5055", false},
        {"203.0.113.7:5055", "172.32.0.1:5055", true},  // just past 172.16/12
        {"203.0.113.7:5055", "192.168.1.1:5055", false},
        {"203.0.113.7:5055", "169.254.169.254:80", false},
        {"203.0.113.7:5055", "100.64.0.1:5055", false},
        {"203.0.113.7:5055", "0.0.0.0:5055", false},
        {"203.0.113.7:5055", "localhost:5055", false},
        {"203.0.113.7:5055", "[::1]:5055", false},
        {"203.0.113.7:5055", "[fd00::1]:5055", false},
        {"203.0.113.7:5055", "[fe80::1]:5055", false},
        {"203.0.113.7:5055", "[::ffff:127.0.0.1]:5055", false},
        {"203.0.113.7:5055", "[2001:db8::1]:5055", true},
        {"203.0.113.7:5055", "no-such-host.invalid:5055", false},  // does not resolve
        {"203.0.113.7:5055", ":5055", false},
        {"127.0.0.1:5055", "127.0.0.1:6000", true},  // a door on loopback: a test fleet
        {"10.0.0.5:5055", "10.0.0.6:5055", true},
        {"192.168.0.2:5055", "203.0.113.7:5055", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RedirectPolicy::Allowed(c.door, c.target), c.allowed)
            << c.door << " -> " << c.target;
}

}  // namespace
}  // namespace quillet::room
