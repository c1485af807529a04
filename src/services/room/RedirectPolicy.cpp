/*
 * Decides whether a connection made through one address may be sent on to another: an internal
 * door may lead anywhere, a public one only to targets outside the internal ranges. Allowed
 * reduces both addresses to their hosts and classifies them with IsInternal, which tries IPv4
 * text, then IPv6 text, then a name lookup that can block the caller. No results are kept, so
 * names are resolved again on each call.
 */
#include "services/room/RedirectPolicy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace quillet::room {

namespace {

bool InternalV4(uint32_t a) {  // host order
    const auto in = [a](uint32_t net, int bits) {
        // Compares only the leading bits: for 12 bits, 0xAC1F0001 shifts down to 0xAC1 just as
        // 0xAC100000 does, while 0xAC200001 gives 0xAC2.
        return (a >> (32 - bits)) == (net >> (32 - bits));
    };
    return in(0x00000000, 8) ||   // this network
           in(0x0A000000, 8) ||   // 10/8
           in(0x64400000, 10) ||  // 100.64/10, carrier-grade NAT
           in(0x7F000000, 8) ||   // loopback
           in(0xA9FE0000, 16) ||  // link-local
           in(0xAC100000, 12) ||  // 172.16/12
           in(0xC0A80000, 16);    // 192.168/16
}

bool InternalV6(const in6_addr& a) {
    static const in6_addr kAny = IN6ADDR_ANY_INIT;
    static const in6_addr kLoopback = IN6ADDR_LOOPBACK_INIT;
    if (std::memcmp(&a, &kAny, sizeof a) == 0 || std::memcmp(&a, &kLoopback, sizeof a) == 0)
        return true;
    if ((a.s6_addr[0] & 0xFE) == 0xFC) return true;                          // fc00::/7
    if (a.s6_addr[0] == 0xFE && (a.s6_addr[1] & 0xC0) == 0x80) return true;  // fe80::/10
    // A mapped address carries an IPv4 one in its last four bytes, so the IPv4 ranges decide.
    if (IN6_IS_ADDR_V4MAPPED(&a)) {
        uint32_t v4;
        std::memcpy(&v4, &a.s6_addr[12], sizeof v4);
        return InternalV4(ntohl(v4));
    }
    return false;
}

}  // namespace

std::string_view RedirectPolicy::Host(std::string_view address) {
    if (address.starts_with('[')) {
        const size_t close = address.find(']');
        return close == std::string_view::npos ? address.substr(1) : address.substr(1, close - 1);
    }
    const size_t colon = address.rfind(':');
    return colon == std::string_view::npos ? address : address.substr(0, colon);
}

bool RedirectPolicy::IsInternal(std::string_view hostView) {
    const std::string host(hostView);
    if (host.empty() || host == "localhost" || host.ends_with(".localhost")) return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return InternalV4(ntohl(v4.s_addr));
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return InternalV6(v6);
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // A target name that cannot be resolved counts as internal, so a public door may not lead to
    // it.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return true;
    bool internal = false;
    // One internal address among those found is enough to make the whole name internal.
    for (addrinfo* a = found; a && !internal; a = a->ai_next) {
        if (a->ai_family == AF_INET)
            internal =
                InternalV4(ntohl(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr));
        else if (a->ai_family == AF_INET6)
            internal = InternalV6(reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
    }
    freeaddrinfo(found);
    return internal;
}

bool RedirectPolicy::Allowed(std::string_view door, std::string_view target) {
    // With an internal door the target is not even looked up.
    return IsInternal(Host(door)) || !IsInternal(Host(target));
}

}  // namespace quillet::room
