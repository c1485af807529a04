#pragma once

#include "engine/Component.h"

namespace quillet {

/// PLACEHOLDER until the io-mode issue brings beads, levels, sizes and skill offers. It keeps the
/// counter part of a bead-experience gain, so that kill experience scores as it will: on the
/// owner, while the character is alive or on the mech, score + 10 and beads + the amount (doubled
/// for non-kill gains with the double-experience stat).
class CharacterBeadBasket : public Component {
public:
    /// The score every experience gain adds, whatever its amount.
    int scorePerGain = 10;

    void TryAddBeadExp(bool isKillExp, int amount);
    /// PLACEHOLDER: levels and the size they give come with the io-mode issue.
    void ApplySizeByLevel() {}
};

}  // namespace quillet
