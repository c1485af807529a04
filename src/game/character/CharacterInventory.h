#pragma once

#include <string>
#include <vector>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class CharacterAnimation;
class CharacterBeadBasket;
class CharacterHealth;
class CharacterStat;
class CharacterState;
class Weapon;

/// The character's weapons and what it is given during a match. The owner fires the current
/// weapon, spends its ammunition, hands over to another weapon when it runs dry, and applies
/// items ("RPCAddAmmo"): ammunition that arms a weapon, hero-stat bonuses and skills. The current
/// weapon id travels in the owner's "inventory" entry, so every machine shows the same weapon.
class CharacterInventory : public NetworkBehaviourWithCalls<CharacterInventory> {
public:
    static constexpr const char* kSpawnItem = "Default";
    static constexpr const char* kStatPrefix = "Stat";
    static constexpr const char* kEffectPrefix = "Effect";
    static constexpr const char* kRotateShieldSuffix = " Rotate Shield";

    /// A weapon's index here is its weapon id.
    std::vector<Ref<Weapon>> weaponList;
    float skillShieldDuration = 10.0f;
    /// Template of the orbiting shield.
    std::string rotateShield;
    bool checkRotateShield = false;
    int currentWeaponId = -1;
    Ref<Weapon> currentWeapon;
    /// The wider view of the "Hawkeye" skill.
    float hawkeyeOrthographicSize = 9.0f;
    /// Firing attempts made on this machine (the owner's fire input and bot routines).
    int useWeaponCalls = 0;

    Ref<CharacterAnimation> characterAnimation;
    Ref<CharacterState> characterState;
    Ref<CharacterStat> characterStat;
    Ref<CharacterHealth> characterHealth;
    Ref<CharacterBeadBasket> characterBeadBasket;

    static void Describe(Fields<CharacterInventory>& f);
    static void Calls(RemoteCalls<CharacterInventory>& c);

    bool CheckRotateShield() const { return checkRotateShield; }
    /// The cached id; read from the owner's entry while unknown.
    int CurrentWeaponId();
    Weapon* CurrentWeapon() const;
    RoomMember OwnerPlayer() const;
    std::vector<Weapon*> Weapons() const;
    /// The weapon with this id, or null.
    Weapon* WeaponAt(int id) const;
    /// The id of a weapon of this inventory, or -1.
    int IndexOf(const Weapon* weapon) const;
    /// The orbiting shield object, when there is one on this machine.
    GameObject* RotateShieldObject() const { return rotateShieldObject_.get(); }

    /// One firing attempt (owner only).
    void UseWeapon();
    /// Sends the item to the character's owner.
    void AddAmmo(const std::string& itemToAdd);
    void RPCAddAmmo(std::string itemToAdd, const CallInfo& info);
    void RPCUseWeaponGenerateProjectile(int weaponId, const CallInfo& info);
    void UseAmmo(Weapon& weapon);
    static bool CheckAmmo(const Weapon& weapon);
    void RefreshWeaponVisualAndAnimation();
    void RefreshWeaponVisualAndAnimationAfter(float after);
    void TurnOnRotateShield();

    void Awake() override;
    void OnDestroy() override;
    void OnNetworkInstantiate(const InstantiateInfo& info) override;
    void OnPlayerPropertiesUpdate(RoomMember member, const room::PropertyTable& changed) override;

private:
    int CharacterId() const;
    void SetCurrentWeaponEntry(int weaponId);
    void ApplyItem(const std::string& item);
    void ApplyEffect(const std::string& item, const std::string& effect);
    void ArmWeapon(const std::string& item);
    void AddActiveEffect(const std::string& item);
    void RemoveActiveEffect(const std::string& item);
    Routine RefreshAfter(float after);

    Ref<GameObject> rotateShieldObject_;
};

}  // namespace quillet
