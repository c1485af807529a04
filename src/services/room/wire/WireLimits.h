#pragma once

#include <cstddef>
#include <cstdint>

namespace quillet::room {

/// Bounds every decoder checks. Requests from a client are small; what the server sends (a join
/// snapshot with every member's table) may be larger, hence two message sizes.
struct WireLimits {
    size_t maxRequestBytes = 16 * 1024;  // one message from a client
    size_t maxEventBytes = 1024 * 1024;  // one message from the server
    size_t maxTextBytes = 1024;          // any text value
    size_t maxNameBytes = 64;            // keys, nicknames, room, lobby, resource, method names
    size_t maxFilterBytes = 512;
    size_t maxCount = 256;              // elements of one array or map
    size_t maxBytesValue = 4096;        // one byte-array value
    int maxValueDepth = 8;              // nesting of values (a scalar is depth 1)
    size_t maxPayloadBytes = 8 * 1024;  // call arguments and instantiation data
    size_t maxTransformBytes = 128;
};

/// The view ids of one member: [memberId * kViewIdsPerMember, (memberId + 1) * kViewIdsPerMember).
/// The range of "member 0" holds the scene objects (turrets) that every member agrees on.
inline constexpr int32_t kViewIdsPerMember = 1000;
inline constexpr int32_t kMaxMemberId = INT32_MAX / kViewIdsPerMember - 1;
inline constexpr int32_t kProtocolVersion = 2;

inline bool IsSceneViewId(int32_t viewId) {
    return viewId > 0 && viewId < kViewIdsPerMember;
}
inline int32_t ViewIdOwnerRange(int32_t viewId) {
    return viewId / kViewIdsPerMember;
}

}  // namespace quillet::room
