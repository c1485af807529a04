/*
 * Copies an object's transform from its owner to the other machines. LateUpdate sends when this
 * machine owns the object and otherwise plays back what OnTransformState has buffered; ownership
 * is checked anew each frame, so a change of owner switches the role. Both ends work in server
 * time: the sender stamps its updates with it, and Play picks the pose for a moment slightly
 * behind it.
 */
#include "services/room/NetworkTransform.h"

#include <algorithm>

#include "engine/Machine.h"
#include "services/room/NetworkView.h"
#include "services/room/RoomClient.h"

namespace quillet {

namespace {
constexpr size_t kMaxBuffered = 32;

Vec3 ToVec(const room::Vector3& v) {
    return {v.x, v.y, v.z};
}
// The Quat constructor takes w first, while the wire record is filled with w last.
Quat ToQuat(const room::Quaternion& q) {
    return Quat(q.w, q.x, q.y, q.z);
}
}  // namespace

void NetworkTransform::SetVelocity(const Vec3& velocity, float turnSpeed) {
    velocity_ = velocity;
    turnSpeed_ = turnSpeed;
}

void NetworkTransform::LateUpdate() {
    RoomService* r = room();
    NetworkView* v = view();
    if (!r || !r->inRoom() || !v) return;
    if (v->isMine())
        Send();
    else
        Play();
}

void NetworkTransform::Send() {
    double now = machine().clock().unscaledTime();
    // A pending teleport goes out at once instead of waiting for its send slot.
    if (now < nextSendAt_ && !teleportPending_) return;
    nextSendAt_ = now + 1.0 / std::max(1.0f, sendRate);
    auto* client = dynamic_cast<RoomClient*>(room());
    if (!client) return;
    room::TransformState s;
    Vec3 p = transform().position();
    Quat q = transform().rotation();
    Vec3 sc = transform().localScale();
    s.position = {p.x, p.y, p.z};
    s.rotation = {q.x, q.y, q.z, q.w};
    s.scale = {sc.x, sc.y, sc.z};
    s.velocity = {velocity_.x, velocity_.y, velocity_.z};
    s.teleport = teleportPending_;
    s.sentTime = client->serverTime();
    teleportPending_ = false;
    client->SendTransform(*view(), s);
}

void NetworkTransform::OnTransformState(const room::TransformState& state) {
    if (state.teleport) {
        // Older updates must go, or Play would glide from the old place to the new one.
        buffer_.clear();
        buffer_.push_back(state);
        transform().SetPositionAndRotation(ToVec(state.position), ToQuat(state.rotation));
        transform().setLocalScale(ToVec(state.scale));
        return;
    }
    // Keep the buffer ordered by send time; the unreliable channel never delivers an older update
    // after a newer one, but be safe with equal times.
    if (!buffer_.empty() && state.sentTime < buffer_.back().sentTime) return;
    buffer_.push_back(state);
    while (buffer_.size() > kMaxBuffered) buffer_.pop_front();
}

void NetworkTransform::Play() {
    if (buffer_.empty()) return;
    RoomService* r = room();
    double renderAt = r->serverTime() - interpolationDelay;
    // Drop what is entirely in the past, keeping one update before the render time.
    while (buffer_.size() >= 2 && buffer_[1].sentTime <= renderAt) buffer_.pop_front();
    const room::TransformState& a = buffer_.front();
    Vec3 pos;
    Quat rot;
    if (buffer_.size() >= 2 && renderAt >= a.sentTime) {
        const room::TransformState& b = buffer_[1];
        double span = b.sentTime - a.sentTime;
        // With a sent at 10.0, b at 10.1 and renderAt at 10.025, t is 0.25. The loop above leaves
        // b later than renderAt, so t does not pass 1; nearly equal times go straight to b.
        float t = span > 1e-6 ? static_cast<float>((renderAt - a.sentTime) / span) : 1.0f;
        pos = math::Lerp(ToVec(a.position), ToVec(b.position), t);
        rot = math::Slerp(ToQuat(a.rotation), ToQuat(b.rotation), t);
    } else if (renderAt >= a.sentTime) {
        // Past the newest update: carry on with its velocity, for a short while.
        float ahead = static_cast<float>(std::min<double>(renderAt - a.sentTime, maxExtrapolation));
        pos = ToVec(a.position) + ToVec(a.velocity) * ahead;
        rot = ToQuat(a.rotation);
    } else {
        // The oldest update is not due yet, as just after a teleport, so its pose is held.
        pos = ToVec(a.position);
        rot = ToQuat(a.rotation);
    }
    transform().SetPositionAndRotation(pos, rot);
    // Scale is not interpolated: the newest update's applies at once, ahead of the delayed
    // position.
    transform().setLocalScale(ToVec(buffer_.back().scale));
}

}  // namespace quillet
