#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/navigation/NavigationWorld.h"

namespace quillet {

/// The navigation settings of a map, placed in its scene: when the map has loaded (at Start,
/// once every object of the scene is in place) it bakes the machine's navigation mesh; when it
/// goes, the mesh it baked goes too.
class NavMeshSurface final : public Component {
public:
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentClimb = 0.4f;
    float agentSlope = 45.0f;
    float cellSize = 0.2f;
    float cellHeight = 0.1f;
    /// Names of the layers whose static colliders are baked; empty: every layer but
    /// "Ignore Raycast" and "Character".
    std::vector<std::string> layers;
    bool bakeOnStart = true;

    static void Describe(Fields<NavMeshSurface>& f) {
        f.add("agentRadius", &NavMeshSurface::agentRadius)
            .add("agentHeight", &NavMeshSurface::agentHeight)
            .add("agentClimb", &NavMeshSurface::agentClimb)
            .add("agentSlope", &NavMeshSurface::agentSlope)
            .add("cellSize", &NavMeshSurface::cellSize)
            .add("cellHeight", &NavMeshSurface::cellHeight)
            .add("layers", &NavMeshSurface::layers)
            .add("bakeOnStart", &NavMeshSurface::bakeOnStart);
    }

    NavMeshBuildSettings settings() const;
    /// Bakes now (logged on failure).
    NavBakeResult Bake();

    void Start() override;
    void OnDisable() override;

private:
    uint64_t bakedVersion_ = 0;  // the mesh version this surface made, 0 for none
};

}  // namespace quillet
