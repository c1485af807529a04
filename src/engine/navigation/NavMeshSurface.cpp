/*
 * Turns the map's settings into a bake on the machine's navigation world and remembers the version
 * of the mesh it got, by which OnDisable tells its own mesh from a later one.
 */
#include "engine/navigation/NavMeshSurface.h"

#include "engine/GameObject.h"
#include "engine/Machine.h"

namespace quillet {

NavMeshBuildSettings NavMeshSurface::settings() const {
    NavMeshBuildSettings s;
    s.agentRadius = agentRadius;
    s.agentHeight = agentHeight;
    s.agentClimb = agentClimb;
    s.agentSlope = agentSlope;
    s.cellSize = cellSize;
    s.cellHeight = cellHeight;
    // Without names the mask keeps the default of NavMeshBuildSettings.
    if (!layers.empty()) s.layerMask = machine().content().layers().GetMask(layers);
    return s;
}

NavBakeResult NavMeshSurface::Bake() {
    NavBakeResult r = machine().navigation().Bake(settings());
    // Read after the bake, which changes the version; a failed bake leaves 0, so OnDisable clears
    // nothing.
    bakedVersion_ = r.ok() ? machine().navigation().version() : 0;
    if (!r.ok())
        machine().log().Errorf("NavMeshSurface.Bake: \"{}\": {}", gameObject().name(), r.message);
    return r;
}

void NavMeshSurface::Start() {
    if (bakeOnStart) Bake();
}

void NavMeshSurface::OnDisable() {
    // The map is going: so is its mesh, unless someone baked another since.
    NavigationWorld& nav = machine().navigation();
    if (bakedVersion_ != 0 && nav.version() == bakedVersion_) nav.Clear();
    bakedVersion_ = 0;
}

}  // namespace quillet
