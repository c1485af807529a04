#pragma once

#include <cstdint>
#include <vector>

#include "engine/Math.h"

namespace quillet {

enum class NavMeshPathStatus {
    PathComplete,  // reaches the destination
    PathPartial,   // ends at the reachable point closest to it
    PathInvalid,   // no path: start or destination is off the mesh
};

/// A path over the navigation mesh: the corners to walk through, start and end included.
struct NavMeshPath {
    /// Set in cornerFlags on a corner where an off-mesh link starts; the next corner is its end.
    static constexpr uint8_t kLinkStart = 1;

    std::vector<Vec3> corners;
    std::vector<uint8_t> cornerFlags;  // one per corner
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;

    void Clear() {
        corners.clear();
        cornerFlags.clear();
        status = NavMeshPathStatus::PathInvalid;
    }
    /// The length along the corners.
    float Length() const;
};

}  // namespace quillet
