#pragma once

namespace quillet::render {

class SceneRenderer;

/// Adds everything the match draws beyond the scene's own renderers: the character figures, the
/// lightning bolts, the map's dressing and the effects.
void AddGameCollectors(SceneRenderer& renderer);

}  // namespace quillet::render
