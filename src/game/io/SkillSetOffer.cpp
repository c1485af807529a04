#include "game/io/SkillSetOffer.h"

#include "game/character/CharacterBeadBasket.h"

namespace quillet {

void SkillSetOffer::SetSkillSet(const std::vector<std::string>& skills,
                                CharacterBeadBasket& basket) {
    offer = skills;
    history.push_back(skills);
    basket_ = basket;
}

bool SkillSetOffer::Choose(int index) {
    CharacterBeadBasket* basket = basket_.get();
    if (!basket || index < 0 || index >= static_cast<int>(offer.size())) return false;
    std::string skill = offer[static_cast<size_t>(index)];
    offer.clear();
    basket->GrantSkill(skill);
    // The basket may offer the next pending choice from inside this call.
    basket->NextPickSkillSet();
    return true;
}

}  // namespace quillet
