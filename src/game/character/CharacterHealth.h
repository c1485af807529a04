#pragma once

#include <array>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "game/match/MatchTypes.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class CharacterState;
class FloatingHud;

/// HP, the mech's additional HP, shields, healing, the dead zone, and the way a hit becomes
/// damage, a death, kill and assist credit and a kill-feed line. The attacking machine decides a
/// hit (ReceiveAttack); the victim's owner alone changes HP; the killer's member credits the kill.
class CharacterHealth : public NetworkBehaviourWithCalls<CharacterHealth> {
public:
    static constexpr const char* kDeadZoneOverride = "DeadZoneOverride";
    static constexpr int kAssistSlots = 16;

    float deadZoneY = -10.0f;
    int maxHP = 100;
    int maxAdditionalHP = 1000;
    float shieldDuration = 1.0f;
    bool isShielded = false;
    Ref<GameObject> shieldVisual;
    float additionalHpDuration = 15.0f;
    bool isAdditionalHPAdded = false;
    float selfHealingPeriod = 1.5f;
    bool isSelfHealing = false;
    float selfHealingTime = 0.0f;
    int hp = -1;
    int additionalHp = -1;
    /// Extra healing received, in percent.
    int bonusHeal = 0;
    /// Self-healing amount per period.
    int selfHealAmount = 2;
    /// Damage taken while the rotating shield is up, in percent of the hit.
    int rotateShieldDamagePercent = 85;
    /// Off-screen hits deal damage / this.
    int offScreenDamageDivisor = 10;
    /// Kill credit: score, kill experience and team points for the killer.
    int killScore = 100;
    int killExp = 15;
    int killTeamPoints = 100;
    /// Assists: a hit within this many seconds before a death earns one, and team points.
    float assistWindow = 5.0f;
    int assistTeamPoints = 25;
    /// The base that hero HP bonuses add to.
    int baseHP = 100;

    static void Describe(Fields<CharacterHealth>& f);
    static void Calls(RemoteCalls<CharacterHealth>& c);

    int MaxHP() const { return maxHP; }
    int MaxAdditionalHP() const { return maxAdditionalHP; }
    /// The owner's "hp" entry, cached.
    int Hp();
    /// The owner's "hp_additional" entry, cached.
    int AdditionalHp();
    /// Hp / maxHP; 0 while not connected.
    float LeftHP();
    float LeftAdditionalHP();

    /// On the attacking machine, for every hit on this character: scales the damage and sends it
    /// (and any knock-back) to the owner.
    void ReceiveAttack(const RoomMember& attackerPlayer, int attackerCharacterID, int damage,
                       AttackMethod attackMethod, const Vec3& knockbackVector);
    /// On the owner, below the dead zone.
    void ReceiveAttackByDeadzone();
    /// Heals by the amount plus the healing bonus; callable on any machine.
    void ReceiveHeal(int healAmount);
    /// On the owner: full HP, no additional HP (every spawn and respawn).
    void Reset();

    /// Maximum HP = base + bonus, and the owner's HP raised to it.
    void ApplyBonusHP(int bonusAmount);
    /// Maximum HP = base + bonus, never lower than it is; HP unchanged (but never above it).
    void ApplyBonusHPWithoutRecharge(int bonusAmount);
    void ApplyBonusHeal(int bonusAmount) { bonusHeal = bonusAmount; }
    void ApplyBonuAdditionalHPTime(int bonusAmount) {
        additionalHpDuration += static_cast<float>(bonusAmount);
    }

    /// The spawn shield, on entering ALIVE.
    void TurnOnShield();
    /// The shield skill.
    void TurnOnShieldSkill(float durationTime);
    /// Stops the running shield timer and clears the flag (the visual stays).
    void StopTurnOffShield();
    void TurnOnSelfHealing() { isSelfHealing = true; }
    /// On the owner, on entering ON_MECH: full additional HP, draining to 0.
    void TurnOnAdditionalHP();

    void RPCReduceHP(RoomMember attacker, int attackerId, int damage, AttackMethod method,
                     bool isFighting, const CallInfo& info);
    void RPCReduceHPByDeadZone(bool isFighting, const CallInfo& info);
    void RPCGetKnockback(Vec3 knockback);
    void RPCAddHP(int amount, const CallInfo& info);
    void RPCAddKillCount(RoomMember killer, int killerId, const CallInfo& info);
    void RPCAddAssistCount(RoomMember killer, int killerId, const CallInfo& info);
    void RPCUpdateKillFeed(RoomMember killer, int killerId, RoomMember victim, int victimId,
                           AttackMethod method, const CallInfo& info);

    /// The shared-clock time of the last hit this machine's character `id` dealt; -1 for none.
    double LastHitTime(int id) const;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void OnNetworkInstantiate(const InstantiateInfo& info) override;
    void OnPlayerPropertiesUpdate(RoomMember member, const room::PropertyTable& changed) override;

private:
    CharacterState* State() const;
    int CharacterId() const;
    bool Connected() const;
    bool IsFighting() const;
    void SetHp(int value);
    void SetAdditionalHp(int value);
    /// After a death on the owner: the death count and assists (during the fight), the rotating
    /// shield's removal, then the dying sequence.
    void AfterDeath(bool isFighting, const RoomMember& killer, int killerId);
    /// The character lies inside the main camera's view (or there is no camera to ask).
    bool InMainCameraView() const;
    Routine ShieldTimer(float duration);
    Routine DrainAdditionalHP();

    RoutineHandle shieldTimer_;
    std::array<double, kAssistSlots> lastHitTimes_{};
    // Kept from creation: lookups are not safe while the machine itself goes away.
    Ref<FloatingHud> hud_;
};

}  // namespace quillet
