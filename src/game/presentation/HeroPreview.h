#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// Marks a character shown outside a match (the lobby's hero on its stand): it belongs to the
/// player, so it is drawn with the player's own ring and light.
class HeroPreview : public Component {
public:
    static void Describe(Fields<HeroPreview>&) {}
};

}  // namespace quillet
