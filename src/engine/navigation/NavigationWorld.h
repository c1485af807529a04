#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Layers.h"
#include "engine/Math.h"
#include "engine/navigation/NavMeshBakeCache.h"
#include "engine/navigation/NavMeshPath.h"

namespace quillet {

class Machine;
class NavMeshAgent;
class NavMeshLink;

/// How a navigation mesh is baked: the agent it is made for and the voxel grid.
struct NavMeshBuildSettings {
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentClimb = 0.4f;   // highest step walked up
    float agentSlope = 45.0f;  // steepest walkable slope, degrees
    float cellSize = 0.2f;
    float cellHeight = 0.1f;
    /// Layers whose static colliders make up the walkable and blocking geometry.
    uint32_t layerMask = Layers::kDefaultQueryMask & ~(1u << 8);  // not "Character"
};

enum class NavBakeError {
    None,
    BadSettings,  // a non-positive or non-finite size
    NoGeometry,   // no static collider on the layers
    TooLarge,     // the geometry spans more cells than a bake takes
    BuildFailed,  // the mesh builder gave up, or nothing is walkable
};

struct NavBakeResult {
    NavBakeError error = NavBakeError::None;
    std::string message;
    bool ok() const { return error == NavBakeError::None; }
};

/// The machine's navigation: one mesh baked from the static colliders of the loaded map and the
/// off-mesh links in it, path queries over it, and the agents that walk it. Recast builds the
/// mesh and Detour answers the queries behind this interface. A bake whose input was baked before
/// (in this process or, with a cache folder, in an earlier one) takes the finished mesh from the
/// cache instead of building it again.
class NavigationWorld {
public:
    /// A null cache: one of its own, in memory.
    explicit NavigationWorld(Machine& machine, std::shared_ptr<NavMeshBakeCache> cache = nullptr);
    ~NavigationWorld();
    NavigationWorld(const NavigationWorld&) = delete;
    NavigationWorld& operator=(const NavigationWorld&) = delete;

    /// Builds the mesh now from the enabled static colliders on the settings' layers and the
    /// enabled links, replacing the previous mesh. On failure the previous mesh is gone too.
    NavBakeResult Bake(const NavMeshBuildSettings& settings);
    /// Drops the mesh.
    void Clear();
    bool hasMesh() const;
    /// Goes up with every bake and clear: paths computed before are stale.
    uint64_t version() const { return version_; }
    const NavMeshBuildSettings& settings() const { return settings_; }

    /// A path from `from` to `to`: complete, partial (to the closest reachable point) or invalid
    /// (either end is not near the mesh). True unless invalid.
    bool CalculatePath(const Vec3& from, const Vec3& to, NavMeshPath& path) const;
    /// The closest point of the mesh within maxDistance of p (in each axis), if any.
    std::optional<Vec3> SamplePosition(const Vec3& p, float maxDistance) const;
    /// Whether p stands on the mesh: within `horizontal` of it sideways and `vertical` above or
    /// below.
    bool IsOnMesh(const Vec3& p, float horizontal, float vertical) const;
    /// Where a walker at `from` heading for `to` ends up when it slides along the mesh's edges,
    /// on the mesh surface; `from` when it is not on the mesh.
    Vec3 MoveAlongSurface(const Vec3& from, const Vec3& to) const;

    /// Agents walk their paths; the machine calls this after FixedUpdate, before the physics.
    void Step(float dt);

    // Called by the components as they are enabled and disabled.
    void Register(NavMeshAgent& agent);
    void Unregister(NavMeshAgent& agent);
    void Register(NavMeshLink& link);
    void Unregister(NavMeshLink& link);

    /// Where finished meshes are kept for later bakes of the same input.
    NavMeshBakeCache& cache() { return *cache_; }

    struct Impl;

private:
    /// Loads mesh data made by a bake (now or earlier) as the machine's mesh.
    NavBakeResult Adopt(const NavMeshBuildSettings& s, const std::vector<unsigned char>& made);

    Machine& machine_;
    std::shared_ptr<NavMeshBakeCache> cache_;
    NavMeshBuildSettings settings_;
    uint64_t version_ = 0;
    std::vector<NavMeshAgent*> agents_;  // not owning: they unregister; enable order
    std::vector<NavMeshLink*> links_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillet
