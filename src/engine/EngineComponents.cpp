#include "engine/EngineComponents.h"

#include "engine/AudioSource.h"
#include "engine/AutoDestruction.h"
#include "engine/ComponentRegistry.h"
#include "engine/ParticleSystem.h"
#include "engine/pool/DespawnIn.h"
#include "engine/pool/PoolsManager.h"

namespace quillet {

void RegisterEngineComponents(ComponentRegistry& registry) {
    registry.Register<AudioSource>("AudioSource");
    registry.Register<ParticleSystem>("ParticleSystem");
    registry.Register<PoolsManager>("PoolsManager");
    registry.Register<DespawnIn>("DespawnIn");
    registry.Register<AutoDestruction>("AutoDestruction");
}

}  // namespace quillet
