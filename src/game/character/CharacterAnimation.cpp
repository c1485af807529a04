#include "game/character/CharacterAnimation.h"

#include <algorithm>

namespace quillet {

int CharacterAnimation::TriggerCount(const std::string& id) const {
    return static_cast<int>(std::count(setTriggers.begin(), setTriggers.end(), id));
}

}  // namespace quillet
