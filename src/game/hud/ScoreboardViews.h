#pragma once

#include "engine/Component.h"

namespace quillet {

/// The scoreboards and bead displays that rebuild their lists when a character comes or goes and
/// that start with the map. This base counts the requests (headless); the HUD redraws.
class ScoreboardViews : public Component {
public:
    virtual void CharacterLeft() { ++charactersLeft; }
    virtual void InitializeBeadHud() { ++beadHudInitialized; }
    int charactersLeft = 0, beadHudInitialized = 0;
};

}  // namespace quillet
