/*
 * Turns bead gains into score, experience, levels, size and skills. A gain passes CanGain, then
 * AddBeadExp updates the score component, and UpdateLevel derives the level from the new bead
 * total. A rise above previousLevel triggers the rewards: a bot gets a skill at once, while the
 * hero's level joins levelUpQueue, whose front entry is the choice being made. NextPickSkillSet
 * removes that entry and opens the following one. Bots on their owner's machine feed the same path
 * from an endless timed routine.
 */
#include "game/character/CharacterBeadBasket.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/pool/PoolsManager.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterInventory.h"
#include "game/character/CharacterScore.h"
#include "game/character/CharacterStat.h"
#include "game/character/CharacterState.h"
#include "game/io/SkillSetOffer.h"
#include "game/match/SpawnController.h"

namespace quillet {

namespace {

// Gain effects stand upright just above the character's feet.
const Quat kEffectRotation = math::Euler(-90.0f, 0.0f, 0.0f);
constexpr float kEffectLift = 0.1f;

}  // namespace

void CharacterBeadBasket::Describe(Fields<CharacterBeadBasket>& f) {
    f.add("levelUpSound", &CharacterBeadBasket::levelUpSound)
        .add("beadGoals", &CharacterBeadBasket::beadGoals)
        .add("hpUpEffect", &CharacterBeadBasket::hpUpEffect)
        .add("expUpEffect", &CharacterBeadBasket::expUpEffect)
        .add("levelUpEffect", &CharacterBeadBasket::levelUpEffect)
        .add("scorePerGain", &CharacterBeadBasket::scorePerGain)
        .add("hpBeadHeal", &CharacterBeadBasket::hpBeadHeal)
        .add("doubleHpBeadHeal", &CharacterBeadBasket::doubleHpBeadHeal)
        .add("scalePerLevel", &CharacterBeadBasket::scalePerLevel)
        .add("botPickupWaits", &CharacterBeadBasket::botPickupWaits);
}

void CharacterBeadBasket::Awake() {
    state_ = GetComponent<CharacterState>();
    PreviousGoal = 0;
    NextGoal = beadGoals.empty() ? 0 : beadGoals.front();
}

void CharacterBeadBasket::Start() {
    CharacterState* s = state_.get();
    // Started on the owning machine alone, so copies of the bot elsewhere do not simulate pickups
    // too.
    if (s && s->IsBot() && s->isMine()) StartRoutine(SimulatePickups());
}

// A true result also proves state_ is set; AddBeadExp and TryAddBeadHP rely on that and use it
// unchecked.
bool CharacterBeadBasket::CanGain() {
    CharacterState* s = state_.get();
    if (!s || !s->isMine() || !s->IsAliveOrOnMech()) return false;
    RoomService* r = s->room();
    return r && r->isConnected();
}

void CharacterBeadBasket::TryAddBeadExp(bool isKillExp, int amount) {
    if (!CanGain()) return;
    auto* stat = GetComponent<CharacterStat>();
    // With doubleExp, a bead gain of 3 becomes 6, while a kill gain of 3 stays 3.
    if (!isKillExp && stat && stat->doubleExp) amount *= 2;
    AddBeadExp(amount);
}

void CharacterBeadBasket::AddBeadExp(int amount) {
    CharacterState* s = state_.get();
    auto* score = GetComponent<CharacterScore>();
    if (!score) return;
    score->SetScore(score->Score() + scorePerGain);
    score->SetBeadCount(score->BeadCount() + amount);
    bool hero = !s->IsBot();
    if (hero) PlayEffect(expUpEffect, false);

    // Reads the total back after the gain is written, so the level matches the stored count.
    UpdateLevel(score->BeadCount());
    // Compares levels, not goals crossed: with goals 10 and 20, a jump from 5 to 25 beads goes
    // from level 1 to 3 but gives one effect and one skill choice.
    if (level > previousLevel) {
        PlayEffect(levelUpEffect, true);
        if (hero) {
            if (AudioSource* sound = levelUpSound.get()) sound->Play();
            // Checked before the push: if a choice is already pending, the new level waits its
            // turn instead of replacing the offer.
            bool wasEmpty = levelUpQueue.empty();
            levelUpQueue.push_back(level);
            if (wasEmpty) PickSkillSet();
        } else {
            GrantRandomSkillToBot();
        }
        ApplySizeByLevel();
    }
    previousLevel = level;
}

void CharacterBeadBasket::UpdateLevel(int beadCount) {
    PreviousGoal = 0;
    NextGoal = beadGoals.empty() ? 0 : beadGoals.front();
    // Walks from the highest goal down and stops at the first one reached, which needs beadGoals
    // in ascending order. With goals 5, 12, 20 and 13 beads it stops at k = 1: level 3,
    // PreviousGoal 12, NextGoal 20. Below the first goal the level is left as it was.
    for (size_t k = beadGoals.size(); k-- > 0;) {
        if (beadCount < beadGoals[k]) continue;
        level = static_cast<int>(k) + 2;
        // At the top level both goals are the last threshold, so code dividing by their difference
        // must expect 0.
        NextGoal = k + 1 < beadGoals.size() ? beadGoals[k + 1] : beadGoals.back();
        PreviousGoal = beadGoals[k];
        break;
    }
}

// Keeps the spawner's order, because both callers exclude entries by their position in this list.
// Without a spawner the list is empty and no skill is given.
std::vector<std::string> CharacterBeadBasket::SkillsNotActive() {
    std::vector<std::string> skills;
    auto* spawner = SpawnController::Instance(machine());
    if (!spawner) return skills;
    for (const std::string& item : spawner->ItemTypesForRandomItemBox())
        if (std::find(ativeEffectList.begin(), ativeEffectList.end(), item) ==
            ativeEffectList.end())
            skills.push_back(item);
    return skills;
}

void CharacterBeadBasket::GrantRandomSkillToBot() {
    std::vector<std::string> skills = SkillsNotActive();
    // The pool's first two items are never a bot's.
    if (skills.size() < 3) return;
    // Relies on Range excluding its upper bound, as the result indexes the vector; with three
    // skills the draw can only be 2.
    int index = machine().random().Range(2, static_cast<int>(skills.size()));
    GrantSkill(skills[static_cast<size_t>(index)]);
}

void CharacterBeadBasket::PickSkillSet() {
    possibleSkillList = SkillsNotActive();
    // The pool's first item is never offered, and an offer holds three.
    if (possibleSkillList.size() < 4) return;
    std::vector<std::string> offer;
    for (int i = 0; i < 3; ++i) {
        int index = machine().random().Range(1, static_cast<int>(possibleSkillList.size()));
        offer.push_back(possibleSkillList[static_cast<size_t>(index)]);
        // Removing the drawn skill keeps the three offers distinct. From four skills the draws
        // cover indices 1 to 3, then 1 to 2, then 1, so index 0 stays behind.
        possibleSkillList.erase(possibleSkillList.begin() + index);
    }
    if (auto* display = machine().Instance<SkillSetOffer>()) display->SetSkillSet(offer, *this);
}

void CharacterBeadBasket::NextPickSkillSet() {
    if (!levelUpQueue.empty()) levelUpQueue.pop_front();
    // The pool is rebuilt for each choice, so a skill whose effect became active in the meantime
    // is no longer offered.
    if (!levelUpQueue.empty()) PickSkillSet();
}

void CharacterBeadBasket::TryAddBeadHP() {
    if (!CanGain()) return;
    auto* health = GetComponent<CharacterHealth>();
    // At a LeftHP() of exactly 1 the bead does nothing, and no effect plays either.
    if (!health || health->LeftHP() == 1.0f) return;
    auto* stat = GetComponent<CharacterStat>();
    health->ReceiveHeal(stat && stat->doubleHealingProp ? doubleHpBeadHeal : hpBeadHeal);
    if (!state_->IsBot()) PlayEffect(hpUpEffect, false);
}

void CharacterBeadBasket::ApplySizeByLevel() {
    // Computed from the level, not from the current scale, so repeated calls do not compound: by
    // default level 5 gives 1 + 0.025 * 5 = 1.125.
    float s = 1.0f + scalePerLevel * static_cast<float>(level);
    transform().setLocalScale(Vec3(s));
}

// Keeps names unique, so adding an effect twice still takes a single removal.
void CharacterBeadBasket::AddActvieEffect(const std::string& effectName) {
    if (std::find(ativeEffectList.begin(), ativeEffectList.end(), effectName) ==
        ativeEffectList.end())
        ativeEffectList.push_back(effectName);
}

void CharacterBeadBasket::RemoveActiveEffect(const std::string& effectName) {
    std::erase(ativeEffectList, effectName);
}

void CharacterBeadBasket::GrantSkill(const std::string& item) {
    // The skill is handed over as ammo; ativeEffectList is not touched here.
    if (auto* inventory = GetComponent<CharacterInventory>()) inventory->AddAmmo(item);
}

void CharacterBeadBasket::PlayEffect(const std::string& templateName, bool attach) {
    if (templateName.empty()) return;
    Vec3 at = transform().position() + Vec3(0.0f, kEffectLift, 0.0f);
    GameObject* effect = PoolsManager::SpawnTemplate(machine(), templateName, at, kEffectRotation);
    // An attached effect follows the character; the others stay where they appeared.
    if (effect && attach) effect->transform().SetParent(&transform(), true);
}

Routine CharacterBeadBasket::SimulatePickups() {
    // Reads a low and high bound starting at index i. A missing low becomes 1, and a missing or
    // smaller high becomes the low, so a short list still gives a valid range.
    auto wait = [this](size_t i) {
        float lo = i < botPickupWaits.size() ? botPickupWaits[i] : 1.0f;
        float hi = i + 1 < botPickupWaits.size() ? botPickupWaits[i + 1] : lo;
        // A zero wait would gain every frame.
        return std::max(machine().random().Range(lo, std::max(lo, hi)), 0.05f);
    };
    // With the default waits a round lasts 7 to 15 seconds and tries three experience gains and
    // one heal. The loop runs on while the bot is dead, but CanGain drops those gains.
    while (true) {
        co_await Wait(wait(0));
        TryAddBeadExp(false, 1);
        co_await Wait(wait(2));
        TryAddBeadExp(false, 1);
        co_await Wait(wait(4));
        TryAddBeadExp(false, 1);
        co_await Wait(wait(6));
        TryAddBeadHP();
    }
}

}  // namespace quillet
