#pragma once

#include <deque>

#include "engine/Fields.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

/// The transform synchroniser: the owner sends position, rotation, scale and velocity at
/// `sendRate` Hz on the unreliable channel; the other copies play the updates back
/// `interpolationDelay` seconds behind the shared clock, interpolating between updates,
/// extrapolating with the velocity for at most `maxExtrapolation` seconds, and snapping on a
/// teleport.
class NetworkTransform : public NetworkBehaviour {
public:
    float sendRate = 15.0f;
    float interpolationDelay = 0.1f;
    float maxExtrapolation = 0.25f;

    static void Describe(Fields<NetworkTransform>& f) {
        f.add("sendRate", &NetworkTransform::sendRate)
            .add("interpolationDelay", &NetworkTransform::interpolationDelay)
            .add("maxExtrapolation", &NetworkTransform::maxExtrapolation);
    }

    /// The movement code reports the velocity (and turn speed) of each physics step.
    void SetVelocity(const Vec3& velocity, float turnSpeed = 0.0f);
    /// The next update tells the other copies to snap (a respawn, say).
    void Teleport() { teleportPending_ = true; }
    const Vec3& reportedVelocity() const { return velocity_; }
    size_t bufferedStates() const { return buffer_.size(); }

    void LateUpdate() override;
    void OnTransformState(const room::TransformState& state) override;

private:
    void Send();
    void Play();

    Vec3 velocity_{0.0f};
    float turnSpeed_ = 0.0f;
    bool teleportPending_ = false;
    double nextSendAt_ = 0.0;
    std::deque<room::TransformState> buffer_;  // oldest first, by sentTime
};

}  // namespace quillet
