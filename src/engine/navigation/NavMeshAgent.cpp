/*
 * Walks an agent along path corners in fixed steps. Plan and SetPath fill the path state together:
 * corners, current corner, mesh version and repath timer. NavStep refreshes onMesh_, plans again
 * where needed, passes reached corners and works out a wanted velocity, which Move turns into
 * motion of the body or the transform. While link_ is valid the wanted velocity is zero, until
 * CompleteOffMeshLink, a new path or a reset clears it.
 */
#include "engine/navigation/NavMeshAgent.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/physics/Rigidbody.h"

namespace quillet {

namespace {

// A path is planned again this often, so an agent shoved off its line finds its way back.
constexpr float kRepathInterval = 1.0f;

Vec3 Flat(const Vec3& v) {
    return {v.x, 0.0f, v.z};
}

float FlatDistance(const Vec3& a, const Vec3& b) {
    return math::Magnitude(Flat(a - b));
}

}  // namespace

void NavMeshAgent::OnEnable() {
    machine().navigation().Register(*this);
    // Set here too, so that SetDestination works before the first NavStep. The 0.1 floors keep the
    // search box open when radius or height is zero.
    onMesh_ = machine().navigation().IsOnMesh(transform().position(), std::max(radius, 0.1f),
                                              std::max(height * 0.5f, 0.1f));
}

void NavMeshAgent::OnDisable() {
    machine().navigation().Unregister(*this);
    // A disabled agent forgets where it was going and stands still.
    ResetPath();
    velocity_ = vec3::zero;
    onMesh_ = false;
}

Rigidbody* NavMeshAgent::Body() {
    // While no body is held the component is looked up again, so a Rigidbody added after the first
    // call is still found.
    if (!bodyLooked_ || (!body_ && GetComponent<Rigidbody>())) {
        body_ = Ref<Rigidbody>(GetComponent<Rigidbody>());
        bodyLooked_ = true;
    }
    return body_.get();
}

bool NavMeshAgent::CalculatePath(const Vec3& target, NavMeshPath& path) const {
    path.Clear();
    if (!isActiveAndEnabled() || !onMesh_) return false;
    return machine().navigation().CalculatePath(transform().position(), target, path);
}

bool NavMeshAgent::Plan(const Vec3& target) {
    NavMeshPath path;
    // Planned into a local, so a failed search leaves the path, destination and timer as they
    // were.
    if (!machine().navigation().CalculatePath(transform().position(), target, path)) return false;
    path_ = std::move(path);
    destination_ = target;
    // Corner 0 is the start of the path, so walking begins at corner 1 when there is one.
    corner_ = path_.corners.size() > 1 ? 1 : 0;
    pathVersion_ = machine().navigation().version();
    pathStale_ = false;
    repathIn_ = kRepathInterval;
    link_ = {};
    return true;
}

bool NavMeshAgent::SetDestination(const Vec3& target) {
    if (!isActiveAndEnabled() || !onMesh_) return false;
    return Plan(target);
}

bool NavMeshAgent::SetPath(const NavMeshPath& path) {
    if (!isActiveAndEnabled() || path.corners.empty() ||
        path.status == NavMeshPathStatus::PathInvalid)
        return false;
    path_ = path;
    // NavStep indexes the flags by corner, so the two lists must be equally long; corners added
    // here count as ordinary ones.
    path_.cornerFlags.resize(path_.corners.size(), 0);
    destination_ = path_.corners.back();
    corner_ = path_.corners.size() > 1 ? 1 : 0;
    pathVersion_ = machine().navigation().version();
    pathStale_ = false;
    repathIn_ = kRepathInterval;
    link_ = {};
    return true;
}

void NavMeshAgent::ResetPath() {
    path_.Clear();
    corner_ = 0;
    pathStale_ = false;
    link_ = {};
}

float NavMeshAgent::remainingDistance() const {
    if (path_.corners.empty()) return 0.0f;
    Vec3 at = transform().position();
    float total = 0.0f;
    // Corners already passed are left out: 2 units to the current corner and 3 from there to the
    // last give 5.
    for (size_t i = corner_; i < path_.corners.size(); ++i) {
        total += math::Distance(at, path_.corners[i]);
        at = path_.corners[i];
    }
    return total;
}

Vec3 NavMeshAgent::steeringTarget() const {
    if (path_.corners.empty()) return transform().position();
    return path_.corners[std::min(corner_, path_.corners.size() - 1)];
}

void NavMeshAgent::CompleteOffMeshLink() {
    if (!link_.valid) return;
    // Copied first, because clearing link_ also resets its end point.
    Vec3 end = link_.endPos;
    link_ = {};
    if (Rigidbody* rb = Body())
        rb->Teleport(end, rb->rotation(), true);
    else
        transform().setPosition(end);
    // corner_ still names the link's start; the next corner is its end, where the agent now is.
    if (corner_ + 1 < path_.corners.size()) ++corner_;
}

bool NavMeshAgent::Warp(const Vec3& position) {
    // The sample is a test only: the agent is put at the given position, not at the sampled point.
    auto onMesh = machine().navigation().SamplePosition(position, std::max(radius, height * 0.5f));
    if (!onMesh) return false;
    ResetPath();
    velocity_ = vec3::zero;
    if (Rigidbody* rb = Body())
        rb->Teleport(position, rb->rotation(), true);
    else
        transform().setPosition(position);
    onMesh_ = true;
    return true;
}

void NavMeshAgent::NavStep(float dt) {
    NavigationWorld& nav = machine().navigation();
    Vec3 pos = transform().position();
    onMesh_ = nav.IsOnMesh(pos, std::max(radius, 0.1f), std::max(height * 0.5f, 0.1f));

    // A new version means the mesh was baked again or cleared. Plan clears the stale mark; without
    // a mesh underfoot the old path stays and remains stale.
    if (hasPath() && pathVersion_ != nav.version()) {
        pathStale_ = true;
        if (onMesh_ && nav.hasMesh()) Plan(destination_);
    }
    // No timed replanning at a link, since Plan would drop the link its owner is crossing.
    if (hasPath() && !link_.valid && onMesh_) {
        repathIn_ -= dt;
        if (repathIn_ <= 0.0f) Plan(destination_);
    }

    Vec3 desired(0.0f);
    if (hasPath() && !link_.valid && !isStopped) {
        // Corners count as reached within a step's travel or a fraction of the body.
        float reach = std::max(0.1f, std::max(speed, 0.0f) * dt);
        // Distance is measured flat with height as the vertical tolerance, so a corner on another
        // floor is not taken as reached. At speed 3.5 and a 0.02 step the reach is 0.1; at speed
        // 10 it is 0.2.
        while (corner_ < path_.corners.size() &&
               FlatDistance(pos, path_.corners[corner_]) <= reach &&
               std::abs(pos.y - path_.corners[corner_].y) <= height) {
            if ((path_.cornerFlags[corner_] & NavMeshPath::kLinkStart) &&
                corner_ + 1 < path_.corners.size()) {
                link_ = {true, path_.corners[corner_], path_.corners[corner_ + 1]};
                break;
            }
            // The last corner stays current, so corner_ remains a valid index and the path is kept
            // after arrival.
            if (corner_ + 1 == path_.corners.size()) break;
            ++corner_;
        }
        // Walk to the destination, or to the next link's start, braking to stop there.
        size_t stop = corner_;
        while (stop + 1 < path_.corners.size() &&
               !(path_.cornerFlags[stop] & NavMeshPath::kLinkStart))
            ++stop;
        bool atEnd = stop + 1 == path_.corners.size();
        float remaining = 0.0f;
        Vec3 from = pos;
        for (size_t i = corner_; i <= stop && i < path_.corners.size(); ++i) {
            remaining += math::Distance(from, path_.corners[i]);
            from = path_.corners[i];
        }
        // A link's start has to be reached itself, so the stopping distance counts only at the
        // destination.
        float stopShort = atEnd ? stoppingDistance : 0.0f;
        if (!link_.valid && remaining > stopShort) {
            float target = std::max(speed, 0.0f);
            // The highest speed that can still brake to zero in the distance left is sqrt(2 *
            // acceleration * distance): with acceleration 8 and 0.25 left, 2. Link starts are
            // braked for even with autoBraking off.
            if (autoBraking || !atEnd)
                target = std::min(target, std::sqrt(2.0f * std::max(acceleration, 0.0f) *
                                                    (remaining - stopShort)));
            Vec3 to = Flat(path_.corners[std::min(corner_, path_.corners.size() - 1)] - pos);
            desired = math::Normalized(to) * target;
        }
    }
    Move(desired, dt);
}

void NavMeshAgent::Move(const Vec3& desired, float dt) {
    // Speeding up and braking share this limit: acceleration 8 over a 0.02 step changes the
    // velocity by at most 0.16.
    velocity_ = math::MoveTowards(velocity_, desired, std::max(acceleration, 0.0f) * dt);

    Rigidbody* rb = Body();
    if (rb && !rb->isKinematic()) {
        Vec3 v = rb->velocity();
        rb->setVelocity({velocity_.x, v.y, velocity_.z});
    } else if (math::SqrMagnitude(velocity_) > 0.0f) {
        Vec3 pos = transform().position();
        transform().setPosition(machine().navigation().MoveAlongSurface(pos, pos + velocity_ * dt));
    }
    // The limit is on the squared speed, so below 0.01 units per second the agent keeps its
    // facing.
    if (updateRotation && math::SqrMagnitude(velocity_) > 1e-4f) {
        Quat want = math::LookRotation(math::Normalized(velocity_));
        // A body picks the turn up from its transform at the physics step, velocity kept.
        transform().setRotation(
            math::RotateTowards(transform().rotation(), want, angularSpeed * dt));
    }
}

}  // namespace quillet
