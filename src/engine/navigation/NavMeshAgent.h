#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/navigation/NavMeshPath.h"

namespace quillet {

class Rigidbody;

/// The off-mesh link an agent stands at.
struct OffMeshLinkData {
    bool valid = false;
    Vec3 startPos{0.0f};
    Vec3 endPos{0.0f};
};

/// Walks its object over the navigation mesh towards a destination, along the corners of a
/// path, speeding up by `acceleration`, turning by `angularSpeed` (when updateRotation is on) and
/// braking to stop `stoppingDistance` short of the destination. With a dynamic Rigidbody on the
/// object it moves by setting the body's horizontal velocity (gravity and contacts stay the
/// body's); otherwise it moves the transform along the mesh surface. At the start of an
/// off-mesh link it stops and reports the link (isOnOffMeshLink, currentOffMeshLinkData): the
/// owner crosses it (a jump) or calls CompleteOffMeshLink. Runs in the fixed step.
class NavMeshAgent final : public Component {
public:
    float speed = 3.5f;
    float acceleration = 8.0f;
    float angularSpeed = 120.0f;  // degrees per second
    float stoppingDistance = 0.0f;
    bool autoBraking = true;
    bool updateRotation = true;
    bool isStopped = false;
    float radius = 0.5f;
    float height = 2.0f;

    static void Describe(Fields<NavMeshAgent>& f) {
        f.add("speed", &NavMeshAgent::speed)
            .add("acceleration", &NavMeshAgent::acceleration)
            .add("angularSpeed", &NavMeshAgent::angularSpeed)
            .add("stoppingDistance", &NavMeshAgent::stoppingDistance)
            .add("autoBraking", &NavMeshAgent::autoBraking)
            .add("updateRotation", &NavMeshAgent::updateRotation)
            .add("radius", &NavMeshAgent::radius)
            .add("height", &NavMeshAgent::height);
    }

    /// Plans a path to the point and follows it; false (path unchanged) when the agent is not
    /// enabled or not on the mesh, or no path exists. A partial path is followed as far as it
    /// goes.
    bool SetDestination(const Vec3& target);
    const Vec3& destination() const { return destination_; }
    /// Plans without following. True unless the result is invalid.
    bool CalculatePath(const Vec3& target, NavMeshPath& path) const;
    /// Follows the given path (its last corner becomes the destination).
    bool SetPath(const NavMeshPath& path);
    /// Drops the path; the agent brakes to a stop.
    void ResetPath();
    bool hasPath() const { return !path_.corners.empty(); }
    const NavMeshPath& path() const { return path_; }
    NavMeshPathStatus pathStatus() const { return path_.status; }
    /// The mesh was rebaked since the path was planned.
    bool isPathStale() const { return pathStale_; }
    /// Distance left along the path; 0 without a path.
    float remainingDistance() const;
    /// The corner the agent is heading for (its own position without a path).
    Vec3 steeringTarget() const;

    /// The agent's own velocity, horizontal.
    const Vec3& velocity() const { return velocity_; }
    bool isOnNavMesh() const { return onMesh_; }
    bool isOnOffMeshLink() const { return link_.valid; }
    const OffMeshLinkData& currentOffMeshLinkData() const { return link_; }
    /// Puts the agent at the link's end and walks on.
    void CompleteOffMeshLink();
    /// Moves the agent (and its body) there at once, dropping its path; false off the mesh.
    bool Warp(const Vec3& position);

    void OnEnable() override;
    void OnDisable() override;

    /// One fixed step of walking; the navigation world calls it.
    void NavStep(float dt);

private:
    bool Plan(const Vec3& target);
    void Move(const Vec3& desired, float dt);
    Rigidbody* Body();

    Vec3 destination_{0.0f};
    NavMeshPath path_;
    size_t corner_ = 0;
    uint64_t pathVersion_ = 0;
    bool pathStale_ = false;
    float repathIn_ = 0.0f;
    Vec3 velocity_{0.0f};
    bool onMesh_ = false;
    OffMeshLinkData link_;
    Ref<Rigidbody> body_;
    bool bodyLooked_ = false;
};

}  // namespace quillet
