#include "game/character/CharacterBeadBasket.h"

#include "game/character/CharacterScore.h"
#include "game/character/CharacterStat.h"
#include "game/character/CharacterState.h"

namespace quillet {

void CharacterBeadBasket::TryAddBeadExp(bool isKillExp, int amount) {
    auto* state = GetComponent<CharacterState>();
    auto* score = GetComponent<CharacterScore>();
    if (!state || !score || !state->isMine() || !state->IsAliveOrOnMech()) return;
    auto* stat = GetComponent<CharacterStat>();
    if (!isKillExp && stat && stat->doubleExp) amount *= 2;
    score->SetScore(score->Score() + scorePerGain);
    score->SetBeadCount(score->BeadCount() + amount);
}

}  // namespace quillet
