#pragma once

#include <span>

#include <msgpack.hpp>

#include "services/room/wire/Value.h"
#include "services/room/wire/WireBuffer.h"
#include "services/room/wire/WireError.h"
#include "services/room/wire/WireLimits.h"

namespace quillet::room {

/// What a transform synchroniser sends for one object, at its send rate, on the unreliable
/// channel. `sentTime` is the sender's estimate of the shared clock when it was taken.
struct TransformState {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale{1, 1, 1};
    Vector3 velocity;
    bool teleport = false;
    double sentTime = 0;

    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Vec3(m.position) && s.Quat(m.rotation) && s.Vec3(m.scale) && s.Vec3(m.velocity) &&
               s.Bool(m.teleport) && s.Double(m.sentTime);
    }
    friend bool operator==(const TransformState&, const TransformState&) = default;
};

void EncodeTransformState(const TransformState& state, WireBuffer& out);
bool DecodeTransformState(std::span<const uint8_t> bytes, TransformState& out, WireError& error);
/// The same, reusing `zone` so that checking relayed updates does not allocate.
bool DecodeTransformState(std::span<const uint8_t> bytes, TransformState& out, msgpack::zone& zone,
                          WireError& error);

}  // namespace quillet::room
