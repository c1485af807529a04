/*
 * Runs a character's weapons over the network. Items reach the owner through AddAmmo and
 * RPCAddAmmo, and ApplyItem sorts them into stat bonuses, effects or weapon ammunition. UseWeapon
 * fires and announces shots, and RPCUseWeaponGenerateProjectile creates the projectile where the
 * announcement arrives. Weapon changes are written to the owner's player property;
 * OnPlayerPropertiesUpdate then updates currentWeaponId, and RefreshWeaponVisualAndAnimation sets
 * currentWeapon, possibly after a delay. Awake must run first, since the rest relies on the
 * component references it fills.
 */
#include "game/character/CharacterInventory.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/TextFormat.h"
#include "engine/camera/Camera.h"
#include "game/character/CharacterAnimation.h"
#include "game/character/CharacterBeadBasket.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterStat.h"
#include "game/character/CharacterState.h"
#include "game/combat/OrbitAround.h"
#include "game/combat/Weapon.h"
#include "game/match/InventoryExtensions.h"
#include "game/match/PlayerPropertyKeys.h"
#include "services/room/NetworkView.h"

namespace quillet {

namespace {
constexpr const char* kMainCamera = "Main Camera";
// Whole item names, prefix included, because the bead basket is handed the whole item when an
// effect is added.
constexpr const char* kDoubleShot = "Effect_Double_Shot";
constexpr const char* kTripleShot = "Effect_Triple_Shot";
// The shield orbits at this distance and height about the character's vertical axis.
constexpr float kShieldOffset = 1.5f;
constexpr float kShieldHeight = 1.0f;
constexpr float kShieldYaw = 90.0f;

/// The text after the prefix and its separator, when the item has the form; counted in text
/// units like every text length.
bool SplitPrefixed(const std::string& item, std::string_view prefix, std::string& rest) {
    // Exactly one unit after the prefix is dropped without being compared. "Effect_Shield" has 13
    // units and the prefix 6, so the rest starts at index 7 and is "Shield"; "Effect" alone still
    // matches and gives an empty rest.
    std::u16string units = ToUtf16(item);
    std::u16string p = ToUtf16(prefix);
    if (units.size() < p.size() || units.compare(0, p.size(), p) != 0) return false;
    rest = units.size() > p.size() + 1 ? FromUtf16(units.substr(p.size() + 1)) : std::string();
    return true;
}
}  // namespace

void CharacterInventory::Describe(Fields<CharacterInventory>& f) {
    f.add("weaponList", &CharacterInventory::weaponList)
        .add("skillShieldDuration", &CharacterInventory::skillShieldDuration)
        .add("rotateShield", &CharacterInventory::rotateShield)
        .add("checkRotateShield", &CharacterInventory::checkRotateShield)
        .add("hawkeyeOrthographicSize", &CharacterInventory::hawkeyeOrthographicSize);
}

void CharacterInventory::Calls(RemoteCalls<CharacterInventory>& c) {
    c.on(RemoteCallNames::AddAmmo, &CharacterInventory::RPCAddAmmo)
        .on(RemoteCallNames::UseWeaponGenerateProjectile,
            &CharacterInventory::RPCUseWeaponGenerateProjectile);
}

void CharacterInventory::Awake() {
    characterAnimation = GetComponent<CharacterAnimation>();
    characterState = GetComponent<CharacterState>();
    characterStat = GetComponent<CharacterStat>();
    characterHealth = GetComponent<CharacterHealth>();
    characterBeadBasket = GetComponent<CharacterBeadBasket>();
}

void CharacterInventory::OnDestroy() {
    // The shield is a separate local object: it must not outlive the character it orbits.
    if (GameObject* shield = rotateShieldObject_.get()) machine().Destroy(*shield);
}

int CharacterInventory::CharacterId() const {
    return characterState ? characterState->characterID : 0;
}

RoomMember CharacterInventory::OwnerPlayer() const {
    return characterState ? characterState->OwnerPlayer() : RoomMember();
}

// Empty slots are left out, so a position in this result is not a weapon id; use weaponList or
// IndexOf for ids.
std::vector<Weapon*> CharacterInventory::Weapons() const {
    std::vector<Weapon*> out;
    for (const auto& w : weaponList)
        if (w) out.push_back(w.get());
    return out;
}

Weapon* CharacterInventory::CurrentWeapon() const {
    return currentWeapon.get();
}

Weapon* CharacterInventory::WeaponAt(int id) const {
    if (id < 0 || id >= static_cast<int>(weaponList.size())) return nullptr;
    return weaponList[static_cast<size_t>(id)].get();
}

int CharacterInventory::IndexOf(const Weapon* weapon) const {
    for (size_t i = 0; i < weaponList.size(); ++i)
        if (weaponList[i].get() == weapon) return static_cast<int>(i);
    return -1;
}

int CharacterInventory::CurrentWeaponId() {
    if (currentWeaponId == -1) {
        RoomService* r = room();
        RoomMember local = r ? r->localMember() : RoomMember();
        currentWeaponId = InventoryExtensions::GetCurrentWeapon(local, CharacterId());
    }
    return currentWeaponId;
}

// Writes the entry of the local member, so it belongs on the owner's machine. Neither
// currentWeaponId nor currentWeapon changes here; both follow when the property update is handled.
void CharacterInventory::SetCurrentWeaponEntry(int weaponId) {
    if (RoomService* r = room())
        InventoryExtensions::SetCurrentWeapon(r->localMember(), CharacterId(), weaponId);
}

bool CharacterInventory::CheckAmmo(const Weapon& weapon) {
    return weapon.Ammo() == -1 || weapon.Ammo() > 0;
}

// Skips both 0 (empty) and -1 (unlimited), so an unlimited weapon is not counted down and an empty
// one is not taken below zero.
void CharacterInventory::UseAmmo(Weapon& weapon) {
    if (weapon.Ammo() > 0) weapon.UseAmmo();
}

// Fires the current weapon if its TryShoot allows, then hands over if it has no ammunition left.
// The hand-over test also runs when no shot was fired, so a weapon that is already empty is still
// replaced on the next attempt.
void CharacterInventory::UseWeapon() {
    if (!isMine()) return;
    ++useWeaponCalls;
    int id = CurrentWeaponId();
    Weapon* w = WeaponAt(id);
    if (!w) return;
    NetworkView* v = view();
    auto announce = [&](int weaponId) {
        if (v) v->Call(RemoteCallNames::UseWeaponGenerateProjectile, CallTarget::All(), weaponId);
    };
    // Mech weapons fire together: each one that passes its own TryShoot spends its own ammunition
    // and is announced under its own id, whichever of them is current.
    if (w->isMechWeapon) {
        for (size_t i = 0; i < weaponList.size(); ++i) {
            Weapon* m = weaponList[i].get();
            if (!m || !m->isMechWeapon || !m->TryShoot(false)) continue;
            UseAmmo(*m);
            announce(static_cast<int>(i));
        }
    } else if (w->TryShoot(false)) {
        UseAmmo(*w);
        announce(id);
    }
    if (CheckAmmo(*w)) return;
    int next = -1;
    // There is no break, so the last usable weapon wins: if ids 0 and 2 have ammunition, next
    // becomes 2. Mech weapons are passed over, and with no candidate the empty weapon stays
    // current.
    for (size_t i = 0; i < weaponList.size(); ++i) {
        Weapon* c = weaponList[i].get();
        if (c && !c->isMechWeapon && CheckAmmo(*c)) next = static_cast<int>(i);
    }
    if (next < 0) return;
    // Stored before the entry is written, because handling the update reads this delay from the
    // new weapon to time the visual swap.
    WeaponAt(next)->SetPreDelayByPreviousWeapon(w->PostDelay());
    SetCurrentWeaponEntry(next);
}

void CharacterInventory::AddAmmo(const std::string& itemToAdd) {
    NetworkView* v = view();
    if (!v) return;
    v->Call(RemoteCallNames::AddAmmo, CallTarget::To(OwnerPlayer()), itemToAdd);
}

void CharacterInventory::RPCAddAmmo(std::string itemToAdd, const CallInfo& info) {
    if (!isMine()) return;
    // Items come from the owner itself (spawn, skills) or the master client (pickups); nobody
    // else may arm another member's character.
    RoomService* r = room();
    if (r && info.sender != r->localMember() && !info.sender.isMasterClient()) {
        machine().log().Warningf(
            "CharacterInventory.RPCAddAmmo: member {} may not give \"{}\"; ignored",
            info.sender.id(), itemToAdd);
        return;
    }
    // On the mech, items of every kind are dropped. A weapon item would otherwise reach ArmWeapon,
    // which empties the weapons that take another item, the mech's included.
    if (characterState && characterState->CurrentState() == CharacterStateType::ON_MECH) return;
    ApplyItem(itemToAdd);
}

// The prefixes are tested before the weapons, so a weapon's ammunition item must not begin with
// "Stat" or "Effect". "Stat_Exp_Bonus" passes "Exp_Bonus" to the stats; "Default" matches neither
// prefix and goes to ArmWeapon.
void CharacterInventory::ApplyItem(const std::string& item) {
    std::string rest;
    if (SplitPrefixed(item, kStatPrefix, rest)) {
        if (characterStat) characterStat->ApplyCharacterBonusStat(rest);
        if (item == "Stat_Exp_Bonus" || item == "Stat_Healing_Bonus") AddActiveEffect(item);
        return;
    }
    if (SplitPrefixed(item, kEffectPrefix, rest)) {
        ApplyEffect(item, rest);
        return;
    }
    ArmWeapon(item);
}

// Runs on the owner, behind the checks of RPCAddAmmo. item is the whole name for the bead basket,
// effect the part after the prefix that selects the branch; an effect with no branch is ignored
// silently.
void CharacterInventory::ApplyEffect(const std::string& item, const std::string& effect) {
    if (effect == "Hawkeye") {
        // The wider view is the local player's: a bot's skill must not move the master's camera.
        if (characterState && !characterState->IsBot())
            if (GameObject* cam = machine().scenes().Find(kMainCamera))
                if (auto* camera = cam->GetComponent<Camera>())
                    camera->orthographicSize = hawkeyeOrthographicSize;
        AddActiveEffect(item);
    } else if (effect == "Shield") {
        if (!characterHealth) return;
        if (characterHealth->isShielded) characterHealth->StopTurnOffShield();
        characterHealth->TurnOnShieldSkill(skillShieldDuration);
    } else if (effect == "Self_Heal") {
        if (characterHealth) characterHealth->TurnOnSelfHealing();
        AddActiveEffect(item);
    } else if (effect == "Rotate_Shield") {
        TurnOnRotateShield();
        AddActiveEffect(item);
    } else if (effect == "Hp_Recharge") {
        if (characterHealth) characterHealth->ReceiveHeal(characterHealth->MaxHP());
    } else if (effect == "Hp_HalfRecharge") {
        if (characterHealth) characterHealth->ReceiveHeal(characterHealth->MaxHP() / 2);
    } else if (effect == "Bloodsucking") {
        for (Weapon* w : Weapons()) w->SetIsBloodSucking(true);
        AddActiveEffect(item);
    } else if (effect == "Double_Shot") {
        // Double and triple shot replace each other: the one applied last sets the shot count on
        // the weapons and removes the other's entry from the basket.
        AddActiveEffect(item);
        RemoveActiveEffect(kTripleShot);
        for (Weapon* w : Weapons()) w->SetMultipleShots(2);
    } else if (effect == "Triple_Shot") {
        AddActiveEffect(item);
        RemoveActiveEffect(kDoubleShot);
        for (Weapon* w : Weapons()) w->SetMultipleShots(3);
    }
}

void CharacterInventory::ArmWeapon(const std::string& item) {
    // Checked first: an item no weapon takes must not empty the armed weapon.
    bool known = std::any_of(weaponList.begin(), weaponList.end(),
                             [&](const Ref<Weapon>& w) { return w && w->AmmoItem() == item; });
    if (!known) {
        machine().log().Warningf("CharacterInventory.RPCAddAmmo: no weapon takes \"{}\"; ignored",
                                 item);
        return;
    }
    // Several weapons may take the same item. With items A, B, B at ids 0 to 2, item B refills 1
    // and 2, empties 0 and arms 2, the last match.
    int armed = -1;
    for (size_t i = 0; i < weaponList.size(); ++i) {
        Weapon* w = weaponList[i].get();
        if (!w) continue;
        if (w->AmmoItem() == item) {
            w->ResetAmmo();
            // currentWeapon is still the previous weapon here, as it is changed in
            // RefreshWeaponVisualAndAnimation. Its entry is removed before the add, so taking the
            // armed weapon's own item again ends with the entry added.
            if (Weapon* current = currentWeapon.get(); current && current->AmmoItem() != "default")
                RemoveActiveEffect(current->AmmoItem());
            AddActiveEffect(item);
            armed = static_cast<int>(i);
        } else {
            w->EmptyAmmo();
        }
    }
    // armed is a valid id: the check for a known item guarantees at least one match in the loop.
    Weapon* w = WeaponAt(armed);
    SetCurrentWeaponEntry(armed);
    w->SetPreDelayByPreviousWeapon(0.0f);
    if (w->isMechWeapon && characterState) characterState->ChangeState(CharacterStateType::ON_MECH);
}

void CharacterInventory::AddActiveEffect(const std::string& item) {
    if (characterBeadBasket) characterBeadBasket->AddActvieEffect(item);
}

void CharacterInventory::RemoveActiveEffect(const std::string& item) {
    if (characterBeadBasket) characterBeadBasket->RemoveActiveEffect(item);
}

void CharacterInventory::RPCUseWeaponGenerateProjectile(int weaponId, const CallInfo& info) {
    // Only the character's owner announces its shots; on the owner a shot deals damage.
    if (info.sender != OwnerPlayer()) {
        machine().log().Warningf(
            "CharacterInventory.RPCUseWeaponGenerateProjectile: member {} does not own {}; ignored",
            info.sender.id(), gameObject().name());
        return;
    }
    Weapon* w = WeaponAt(weaponId);
    if (!w) {
        machine().log().Warningf(
            "CharacterInventory.RPCUseWeaponGenerateProjectile: no weapon {} on {}; ignored",
            weaponId, gameObject().name());
        return;
    }
    w->GenerateProjectile(isMine());
    w->ApplyRecoil();
    if (characterAnimation) characterAnimation->SetTrigger("Fire");
}

void CharacterInventory::OnNetworkInstantiate(const InstantiateInfo& /*info*/) {
    if (isMine()) AddAmmo(kSpawnItem);
    RefreshWeaponVisualAndAnimation();
}

void CharacterInventory::OnPlayerPropertiesUpdate(RoomMember member,
                                                  const room::PropertyTable& changed) {
    if (member != OwnerPlayer()) return;
    int id = CharacterId();
    // One member can own several characters, as the master does with bots, so the key includes the
    // character id; changes to other properties are ignored too.
    if (!changed.Contains(CharacterEntry::Key(PlayerPropertyKeys::inventory, id))) return;
    currentWeaponId = InventoryExtensions::GetCurrentWeapon(member, id);
    Weapon* w = WeaponAt(currentWeaponId);
    // currentWeaponId is already new while the visuals wait: with a delay of 0.5 s, currentWeapon
    // and the model shown stay on the old weapon for that half second.
    RefreshWeaponVisualAndAnimationAfter(w ? w->PreDelayByPreviousWeapon() : 0.0f);
}

void CharacterInventory::RefreshWeaponVisualAndAnimationAfter(float after) {
    if (after == 0.0f)
        RefreshWeaponVisualAndAnimation();
    else
        StartRoutine(RefreshAfter(after));
}

Routine CharacterInventory::RefreshAfter(float after) {
    co_await Wait(after);
    // The entry is read again after the wait, so if the weapon changed meanwhile the newest one is
    // shown.
    RefreshWeaponVisualAndAnimation();
}

void CharacterInventory::RefreshWeaponVisualAndAnimation() {
    Weapon* current = WeaponAt(InventoryExtensions::GetCurrentWeapon(OwnerPlayer(), CharacterId()));
    if (!current) return;
    currentWeapon = current;
    for (Weapon* w : Weapons()) {
        if (w == current) continue;
        // While one mech weapon is current the others stay visible too, since they fire together
        // in UseWeapon.
        if (w->isMechWeapon && current->isMechWeapon)
            w->ShowWeaponVisual();
        else
            w->HideWeaponVisual();
    }
    current->ShowWeaponVisual();
    if (characterAnimation) {
        characterAnimation->SetHandIKTarget(current->isIKWeapon,
                                            current->FirstWeaponVisualRightGrip.get(),
                                            current->FirstWeaponVisualLeftGrip.get());
        if (!current->isMechWeapon)
            characterAnimation->SetTrigger("Swap_" + current->AnimationName());
        characterAnimation->ResetTrigger("Fire");
    }
}

void CharacterInventory::TurnOnRotateShield() {
    checkRotateShield = true;
    // A second pickup replaces the orbiting shield instead of adding another. The reference is
    // cleared at once, so it stays null if there is no template or the instantiation fails.
    if (GameObject* old = rotateShieldObject_.get()) machine().Destroy(*old);
    rotateShieldObject_ = nullptr;
    if (rotateShield.empty()) return;
    Vec3 at = transform().position();
    GameObject* shield = machine().Instantiate(
        rotateShield, {at.x + kShieldOffset, kShieldHeight, at.z}, math::Euler(0, kShieldYaw, 0));
    if (!shield) return;
    shield->setName(gameObject().name() + kRotateShieldSuffix);
    auto* orbit = shield->GetComponent<OrbitAround>();
    if (!orbit) orbit = &shield->AddComponent<OrbitAround>();
    orbit->Follow(transform(), kShieldHeight);
    rotateShieldObject_ = shield;
}

}  // namespace quillet
