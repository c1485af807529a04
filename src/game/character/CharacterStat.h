#pragma once

#include <map>
#include <string>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class CharacterHealth;
class CharacterInventory;
class CharacterMovement;

/// A hero's permanent stat bonuses (applied once, on every member, when the character is created)
/// and the stat skills picked during a match (on the owner).
class CharacterStat : public NetworkBehaviour {
public:
    bool isInited = false;
    /// Bead experience from beads is doubled.
    bool doubleExp = false;
    /// Health beads heal twice as much.
    bool doubleHealingProp = false;
    int attackBonusLevel = 0;
    /// An ammunition bonus key names its item after this many leading characters.
    int ammoBonusPrefixLength = 11;
    /// The HP and speed the "Hp_Bonus" / "Speed_Bonus" skills give.
    int skillHpBonus = 10;
    int skillSpeedBonus = 2;

    Ref<CharacterHealth> characterHealth;
    Ref<CharacterInventory> characterInventory;
    Ref<CharacterMovement> characterMovement;

    static void Describe(Fields<CharacterStat>& f);

    /// The hero's bonus list (empty for a bot); applied once.
    void ApplyModel(const std::map<std::string, int>& bonusList);
    /// A stat skill ("Attack_Bonus", "Hp_Bonus", ...); unknown types do nothing.
    void ApplyCharacterBonusStat(const std::string& bonusType);

    void Awake() override;
    void OnNetworkInstantiate(const InstantiateInfo& info) override;

private:
    void ApplyAttackSkill();
    void ApplyAmmoBonus(const std::string& key, int value);
};

}  // namespace quillet
