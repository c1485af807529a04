#pragma once

#include <string_view>

namespace quillet::room {

/// Where a server of the fleet may send a client: never from a public door to a loopback or
/// private address (a server that could send clients into the player's own network would be a
/// way into it), anywhere from a door that is itself one.
class RedirectPolicy {
public:
    /// `door` and `target` are "host:port" ("[v6]:port" for IPv6 literals).
    static bool Allowed(std::string_view door, std::string_view target);
    /// Loopback, private, link-local or unspecified; a name counts as one when any of its
    /// addresses does, and a name that does not resolve counts as one too.
    static bool IsInternal(std::string_view host);
    /// The host part of "host:port".
    static std::string_view Host(std::string_view address);
};

}  // namespace quillet::room
