#pragma once

#include <unordered_set>

#include "render/Materials.h"
#include "render/ParticleSimulator.h"
#include "render/SceneFrame.h"

namespace quillet {
class Component;
class Machine;
}  // namespace quillet

namespace quillet::render {

/// Gathers what the loaded scenes show into a frame: every active and enabled MeshRenderer (a
/// primitive takes the size and centre of a collider of its kind on the same object, else it is
/// unit-sized and centred), LineRenderers and TrailRenderers as ribbons, ParticleSystems as
/// sprites. Components in `handled` are left to whoever drew them. A solid takes the look the
/// material rules give its object. It only reads the machine.
class SceneCollector {
public:
    void Collect(Machine& machine, const std::unordered_set<const Component*>& handled,
                 const MaterialTable& materials, double realTime, SceneFrame& out);
    const ParticleSimulator& particles() const { return particles_; }

private:
    ParticleSimulator particles_;
    std::vector<const ParticleSystem*> systems_;
};

}  // namespace quillet::render
