#pragma once

#include <deque>
#include <string>
#include <vector>

#include "engine/AudioSource.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"

namespace quillet {

class CharacterState;

/// A character's bead experience, io level, size and level-up skills. Gains act only on the
/// owner, while connected, and while the character is alive or on the mech. The hero's level-ups
/// queue skill choices for the skill-set display; a bot is granted a random skill at once. On
/// the owner of a bot it also simulates the bead pickups the bot never makes itself.
class CharacterBeadBasket : public Component {
public:
    int level = 1;
    int previousLevel = 1;
    Ref<AudioSource> levelUpSound;
    /// Experience thresholds of levels 2, 3, ..., ascending.
    std::vector<int> beadGoals;
    /// The hero's level-ups whose skill choice is still pending.
    std::deque<int> levelUpQueue;
    int PreviousGoal = 0;
    int NextGoal = 0;
    /// Item names of the skill effects the character has (kept by the inventory).
    std::vector<std::string> ativeEffectList;
    std::vector<std::string> possibleSkillList;
    /// Pooled effect templates of the hero's gains.
    std::string hpUpEffect;
    std::string expUpEffect;
    std::string levelUpEffect;
    /// The score every experience gain adds, whatever its amount.
    int scorePerGain = 10;
    /// What a health bead heals, and with the double-healing stat.
    int hpBeadHeal = 10;
    int doubleHpBeadHeal = 20;
    /// Growth of the character's scale per level.
    float scalePerLevel = 0.025f;
    /// Waits of the bots' simulated pickups: experience, experience, experience, health.
    std::vector<float> botPickupWaits = {3.0f, 4.0f, 1.0f, 3.0f, 2.0f, 5.0f, 1.0f, 3.0f};

    static void Describe(Fields<CharacterBeadBasket>& f);

    int Level() const { return level; }

    /// A bead-experience gain (kill experience is never doubled).
    void TryAddBeadExp(bool isKillExp, int amount);
    /// A health bead.
    void TryAddBeadHP();
    /// Local scale 1 + scalePerLevel x level on all axes.
    void ApplySizeByLevel();
    /// The hero's skill-set display closed: the next pending choice, if any.
    void NextPickSkillSet();
    void AddActvieEffect(const std::string& effectName);
    void RemoveActiveEffect(const std::string& effectName);
    /// Hands a skill to the character's inventory (on its owner).
    void GrantSkill(const std::string& item);

    void Awake() override;
    void Start() override;

private:
    bool CanGain();
    void AddBeadExp(int amount);
    void UpdateLevel(int beadCount);
    void PickSkillSet();
    void GrantRandomSkillToBot();
    std::vector<std::string> SkillsNotActive();
    void PlayEffect(const std::string& templateName, bool attach);
    Routine SimulatePickups();

    Ref<CharacterState> state_;
};

}  // namespace quillet
