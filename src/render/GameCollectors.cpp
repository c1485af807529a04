/*
 * Gives the renderer one new instance of each of the game's draw collectors and passes their
 * ownership to it. A new kind of collector has to be added to this list to be drawn at all.
 */
#include "render/GameCollectors.h"

#include <memory>

#include "render/ArenaDressing.h"
#include "render/MapProps.h"
#include "render/MatchEffects.h"
#include "render/SceneRenderer.h"
#include "render/character/CharacterFigures.h"
#include "render/character/LightningBolts.h"

namespace quillet::render {

void AddGameCollectors(SceneRenderer& renderer) {
    renderer.AddCollector(std::make_unique<CharacterFigures>());
    renderer.AddCollector(std::make_unique<LightningBolts>());
    renderer.AddCollector(std::make_unique<ArenaDressing>());
    renderer.AddCollector(std::make_unique<MatchEffects>());
    renderer.AddCollector(std::make_unique<MapProps>());
}

}  // namespace quillet::render
