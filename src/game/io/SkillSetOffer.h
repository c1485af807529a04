#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"

namespace quillet {

class CharacterBeadBasket;

/// Where the local hero's level-up skill choices go. This base keeps the offer it is given (the
/// headless view, read by tests and autoplay); the in-game skill-set HUD derives from it and
/// shows the offer. Choosing grants the skill through the hero's inventory and lets the basket
/// offer the next pending choice.
class SkillSetOffer : public Component {
public:
    /// The skills on offer now; empty when no choice is pending.
    std::vector<std::string> offer;
    /// Every offer made so far, in order.
    std::vector<std::vector<std::string>> history;

    /// A new choice of skills for the hero whose basket asks.
    virtual void SetSkillSet(const std::vector<std::string>& skills, CharacterBeadBasket& basket);
    /// The player picks offer[index]; false when nothing is on offer or the index is outside it.
    bool Choose(int index);

private:
    Ref<CharacterBeadBasket> basket_;
};

}  // namespace quillet
