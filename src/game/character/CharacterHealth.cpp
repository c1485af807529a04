/*
 * Carries a hit from the attacking machine to the victim's owner and on to the credit for a death.
 * ReceiveAttack sends ReduceHP to the owner, whose RPCReduceHP lowers HP through SetHp; at zero it
 * sends the kill credit and feed line, and AfterDeath asks for assists during a fight and moves
 * the character to DYING. Healing takes a similar route through ReceiveHeal and RPCAddHP. HP
 * values are cached, with -1 for not read yet, and refreshed by OnPlayerPropertiesUpdate. Assists
 * rest on lastHitTimes_, which each machine fills for its own attackers.
 */
#include "game/character/CharacterHealth.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/Machine.h"
#include "engine/camera/Camera.h"
#include "game/character/CharacterAnimation.h"
#include "game/character/CharacterBeadBasket.h"
#include "game/character/CharacterInventory.h"
#include "game/character/CharacterMovement.h"
#include "game/character/CharacterName.h"
#include "game/character/CharacterScore.h"
#include "game/character/CharacterState.h"
#include "game/hud/FloatingHud.h"
#include "game/hud/KillFeed.h"
#include "game/match/CharacterTeam.h"
#include "game/match/HPExtensions.h"
#include "game/match/PlayerPropertyKeys.h"
#include "game/match/TeamController.h"
#include "game/match/TimeController.h"
#include "game/presentation/FollowTargetForCamera.h"
#include "services/room/NetworkView.h"

namespace quillet {

namespace {

// Saturates instead of wrapping: a heal of 2,000,000,000 with a 50 percent bonus comes to
// 3,000,000,000 and is held at 2,147,483,647, where a plain cast would give a negative number.
int ClampToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max()));
}

// NONE covers both a missing character and one without a team component, so callers rule out NONE
// before they treat two equal teams as allies.
CharacterTeamType TeamOf(CharacterState* c) {
    if (!c) return CharacterTeamType::NONE;
    auto* team = c->GetComponent<CharacterTeam>();
    return team ? team->Team() : CharacterTeamType::NONE;
}

std::string NameOf(CharacterState* c) {
    auto* name = c ? c->GetComponent<CharacterName>() : nullptr;
    return name ? name->NickName() : std::string();
}

}  // namespace

// Exposes the tuning values by name. Running state such as hp, isShielded and selfHealingTime is
// left out.
void CharacterHealth::Describe(Fields<CharacterHealth>& f) {
    f.add("deadZoneY", &CharacterHealth::deadZoneY)
        .add("maxHP", &CharacterHealth::maxHP)
        .add("maxAdditionalHP", &CharacterHealth::maxAdditionalHP)
        .add("shieldDuration", &CharacterHealth::shieldDuration)
        .add("shieldVisual", &CharacterHealth::shieldVisual)
        .add("additionalHpDuration", &CharacterHealth::additionalHpDuration)
        .add("selfHealingPeriod", &CharacterHealth::selfHealingPeriod)
        .add("selfHealAmount", &CharacterHealth::selfHealAmount)
        .add("rotateShieldDamagePercent", &CharacterHealth::rotateShieldDamagePercent)
        .add("offScreenDamageDivisor", &CharacterHealth::offScreenDamageDivisor)
        .add("killScore", &CharacterHealth::killScore)
        .add("killExp", &CharacterHealth::killExp)
        .add("killTeamPoints", &CharacterHealth::killTeamPoints)
        .add("assistWindow", &CharacterHealth::assistWindow)
        .add("assistTeamPoints", &CharacterHealth::assistTeamPoints)
        .add("baseHP", &CharacterHealth::baseHP);
}

// Ties the names used in the Call lines below to their handlers. The arguments of a Call must
// match the handler's parameters in order; the trailing CallInfo is not among those the sender
// passes.
void CharacterHealth::Calls(RemoteCalls<CharacterHealth>& c) {
    c.on(RemoteCallNames::ReduceHP, &CharacterHealth::RPCReduceHP)
        .on(RemoteCallNames::ReduceHPByDeadZone, &CharacterHealth::RPCReduceHPByDeadZone)
        .on(RemoteCallNames::GetKnockback, &CharacterHealth::RPCGetKnockback)
        .on(RemoteCallNames::AddHP, &CharacterHealth::RPCAddHP)
        .on(RemoteCallNames::AddKillCount, &CharacterHealth::RPCAddKillCount)
        .on(RemoteCallNames::AddAssistCount, &CharacterHealth::RPCAddAssistCount)
        .on(RemoteCallNames::UpdateKillFeed, &CharacterHealth::RPCUpdateKillFeed);
}

void CharacterHealth::Awake() {
    // The array starts zeroed, and RPCAddAssistCount would read 0 as a real hit at time zero; -1
    // marks a character that has not hit this one.
    lastHitTimes_.fill(-1.0);
    // A scene object with this name replaces the deadZoneY value by its own height, so a scene can
    // set its own fall line.
    if (GameObject* o = machine().scenes().Find(kDeadZoneOverride))
        deadZoneY = o->transform().position().y;
}

CharacterState* CharacterHealth::State() const {
    return GetComponent<CharacterState>();
}

int CharacterHealth::CharacterId() const {
    CharacterState* s = State();
    return s ? s->characterID : 0;
}

bool CharacterHealth::Connected() const {
    RoomService* r = room();
    return r && r->inRoom();
}

bool CharacterHealth::IsFighting() const {
    // Without a time controller the match counts as not fighting, and deaths then earn no kill,
    // death or assist counts.
    auto* timer = TimeController::Instance(machine());
    return timer && timer->timerMode == TimerModeType::FIGHTING;
}

// ------------------------------------------------------------------ cached entries

int CharacterHealth::Hp() {
    // The entry is read once; after that the cache serves until SetHp or a property update
    // replaces it. Without a state the lookup uses an empty member and character 0.
    if (hp == -1) {
        CharacterState* s = State();
        hp = HPExtensions::GetHP(s ? s->OwnerPlayer() : RoomMember(), CharacterId());
    }
    return hp;
}

int CharacterHealth::AdditionalHp() {
    if (additionalHp == -1) {
        CharacterState* s = State();
        additionalHp =
            HPExtensions::GetAdditionalHP(s ? s->OwnerPlayer() : RoomMember(), CharacterId());
    }
    return additionalHp;
}

float CharacterHealth::LeftHP() {
    // The maximum is tested to keep zero out of the division. The result can exceed 1: HP raised
    // to 150 by ApplyBonusHP, then a maximum set back to 100 by ApplyBonusHPWithoutRecharge, gives
    // 1.5.
    if (!Connected() || maxHP <= 0) return 0.0f;
    return static_cast<float>(Hp()) / static_cast<float>(maxHP);
}

float CharacterHealth::LeftAdditionalHP() {
    if (!Connected() || maxAdditionalHP <= 0) return 0.0f;
    return static_cast<float>(AdditionalHp()) / static_cast<float>(maxAdditionalHP);
}

void CharacterHealth::SetHp(int value) {
    CharacterState* s = State();
    if (!s) return;
    // Must be read before the cache is overwritten, or the comparison below would see the new
    // value twice and never a drop.
    int previous = Hp();
    hp = value;
    HPExtensions::SetHP(s->OwnerPlayer(), s->characterID, value);
    // The writer's own report finds the cache already at the new value, so the owner plays its
    // hit reaction here; every other member plays it from the report.
    if (value < previous && s->characterAnimation) s->characterAnimation->SetTrigger("Hit");
}

void CharacterHealth::SetAdditionalHp(int value) {
    CharacterState* s = State();
    if (!s) return;
    additionalHp = value;
    HPExtensions::SetAdditionalHP(s->OwnerPlayer(), s->characterID, value);
}

void CharacterHealth::OnPlayerPropertiesUpdate(RoomMember member,
                                               const room::PropertyTable& changed) {
    CharacterState* s = State();
    if (!s || member != s->OwnerPlayer()) return;
    // A member can own several characters, so matching the member is not enough; the keys below
    // carry the character id as well.
    int id = s->characterID;
    if (changed.Contains(CharacterEntry::Key(HPExtensions::hpKey, id))) {
        // Takes the field itself, not Hp(), so that -1 still shows that no value was known. A
        // first value of 60 then plays no hit reaction, while a drop from 100 to 60 does.
        int previous = hp;
        hp = HPExtensions::GetHP(member, id);
        if (previous != -1 && hp < previous && s->characterAnimation)
            s->characterAnimation->SetTrigger("Hit");
    }
    if (changed.Contains(CharacterEntry::Key(HPExtensions::additionalHPKey, id)))
        additionalHp = HPExtensions::GetAdditionalHP(member, id);
}

// ------------------------------------------------------------------ attacks

void CharacterHealth::ReceiveAttack(const RoomMember& attackerPlayer, int attackerCharacterID,
                                    int damage, AttackMethod attackMethod,
                                    const Vec3& knockbackVector) {
    CharacterState* s = State();
    NetworkView* v = view();
    if (!s || !v) return;
    RoomMember owner = s->OwnerPlayer();
    if (s->IsAway()) return;  // its member is away: nothing hits it
    // A character hurts itself only by an explosion; a bot may hurt its member's other characters.
    if (attackerPlayer == owner && attackMethod != AttackMethod::EXPLOSION &&
        attackerCharacterID == s->characterID)
        return;
    // Judged by this machine's own camera and the victim's position. With a divisor of 10 a hit of
    // 25 becomes 2 and one of 9 becomes 0, as the fraction is cut off; a divisor of zero or less
    // leaves the damage unscaled.
    if (!InMainCameraView() && offScreenDamageDivisor > 0)
        damage = static_cast<int>(static_cast<float>(damage) /
                                  static_cast<float>(offScreenDamageDivisor));
    // Stamped when the hit is sent, before the owner decides whether a shield or the state stops
    // it, so a blocked hit still counts towards an assist. The range test protects the array
    // index.
    if (attackerPlayer.isLocal() && attackerCharacterID >= 0 && attackerCharacterID < kAssistSlots)
        lastHitTimes_[static_cast<size_t>(attackerCharacterID)] = room()->serverTime();
    // The fight state is read here and travels with the hit, so the owner's death and kill credit
    // go by this machine's timer at the moment of the hit.
    bool fighting = IsFighting();
    v->Call(RemoteCallNames::ReduceHP, CallTarget::To(owner), attackerPlayer, attackerCharacterID,
            damage, attackMethod, fighting);
    // Sent apart from the damage. If the owner has already handled a killing ReduceHP,
    // RPCGetKnockback finds 0 HP and does not push the body.
    if (knockbackVector != vec3::zero)
        v->Call(RemoteCallNames::GetKnockback, CallTarget::To(owner), knockbackVector);
}

double CharacterHealth::LastHitTime(int id) const {
    if (id < 0 || id >= kAssistSlots) return -1.0;
    return lastHitTimes_[static_cast<size_t>(id)];
}

void CharacterHealth::RPCReduceHP(RoomMember attacker, int attackerId, int damage,
                                  AttackMethod method, bool isFighting, const CallInfo& info) {
    CharacterState* s = State();
    if (!s || !isMine()) return;
    // Hits are decided by the attacker's own machine, or by the master client for what it runs
    // (bots, turrets, props); nobody else may claim a hit in another member's name.
    if (info.sender != attacker && !info.sender.isMasterClient()) {
        machine().log().Warningf(
            "CharacterHealth.RPCReduceHP: member {} claimed a hit by member {}; ignored",
            info.sender.id(), attacker.id());
        return;
    }
    // Only ALIVE takes damage here, so a hit on a character in ON_MECH is dropped and touches
    // neither HP nor additional HP. The HP test stops a late hit from starting a second death.
    if (Hp() <= 0 || s->CurrentState() != CharacterStateType::ALIVE || isShielded) return;
    // Negative damage counts as 0, so a hit cannot heal. The 64-bit type leaves room for the
    // percent product below: at 85 percent a hit of 30 becomes 2550 / 100, which is 25.
    int64_t taken = std::max(damage, 0);
    if (s->characterInventory && s->characterInventory->CheckRotateShield())
        taken = taken * rotateShieldDamagePercent / 100;
    // The floor at 0 also keeps HP away from -1, which Hp() would take for an unread cache: 24 HP
    // less 25 ends at 0.
    int newHp = ClampToInt(std::max<int64_t>(static_cast<int64_t>(Hp()) - taken, 0));
    SetHp(newHp);
    if (newHp > 0) return;
    // Without a valid attacker there is no credit and no feed line, but AfterDeath still runs.
    if (NetworkView* v = view(); v && attacker) {
        // The kill counts only if the hit was dealt during the fight; the feed line goes out
        // either way.
        if (isFighting)
            v->Call(RemoteCallNames::AddKillCount, CallTarget::To(attacker), attacker, attackerId);
        v->Call(RemoteCallNames::UpdateKillFeed, CallTarget::All(), attacker, attackerId,
                s->OwnerPlayer(), s->characterID, method);
    }
    AfterDeath(isFighting, attacker, attackerId);
}

void CharacterHealth::ReceiveAttackByDeadzone() {
    NetworkView* v = view();
    CharacterState* s = State();
    if (!v || !s) return;
    v->Call(RemoteCallNames::ReduceHPByDeadZone, CallTarget::To(s->OwnerPlayer()), IsFighting());
}

void CharacterHealth::RPCReduceHPByDeadZone(bool isFighting, const CallInfo& info) {
    CharacterState* s = State();
    if (!s || !isMine()) return;
    // Only the owner sees its character below the dead zone; from anyone else this would be a
    // kill through every shield.
    if (info.sender != s->OwnerPlayer()) {
        machine().log().Warningf(
            "CharacterHealth.RPCReduceHPByDeadZone: from member {}, not the owner; ignored",
            info.sender.id());
        return;
    }
    // Wider than the test in RPCReduceHP: a character on its mech can fall to its death too, and
    // isShielded is not asked.
    if (Hp() <= 0 || !s->IsAliveOrOnMech()) return;
    SetHp(0);
    // Emptying this as well lets a running DrainAdditionalHP end after its current wait.
    SetAdditionalHp(0);
    // The victim is named as its own killer and no AddKillCount is sent. AfterDeath still asks for
    // assists during a fight, so whoever hit the character shortly before the fall can earn one.
    RoomMember owner = s->OwnerPlayer();
    if (NetworkView* v = view())
        v->Call(RemoteCallNames::UpdateKillFeed, CallTarget::All(), owner, s->characterID, owner,
                s->characterID, AttackMethod::FALL);
    AfterDeath(isFighting, owner, s->characterID);
}

void CharacterHealth::AfterDeath(bool isFighting, const RoomMember& killer, int killerId) {
    CharacterState* s = State();
    if (!s) return;
    if (isFighting) {
        // Both callers return early unless isMine() holds, so the death is counted on the owner's
        // machine alone and not once per member.
        if (s->characterScore) s->characterScore->SetDieCount(s->characterScore->DieCount() + 1);
        // Whoever hit the victim recently earns an assist; each member checks its own characters.
        if (NetworkView* v = view())
            v->Call(RemoteCallNames::AddAssistCount, CallTarget::All(), killer, killerId);
    }
    // The rotating shield is a scene object of its own, found by this object's name plus a fixed
    // suffix. If either part of the name changes, the shield is no longer found and outlives its
    // bearer.
    if (GameObject* shield = machine().scenes().Find(gameObject().name() + " Rotate Shield"))
        machine().Destroy(*shield);
    // Until this line the state still reads as alive; what bars a second death meanwhile is the 0
    // HP that both callers set before coming here.
    s->ChangeState(CharacterStateType::DYING);
}
// ------------------------------------------------------------------ credit and feed

void CharacterHealth::RPCAddKillCount(RoomMember killer, int killerId, const CallInfo& info) {
    // The call arrives on the victim's object at the killer's machine, so State() is the victim
    // and the killer has to be looked up by member and id.
    CharacterState* victim = State();
    if (!victim) return;
    // Only the victim's owner declares a kill, and only the killer's member credits it.
    if (info.sender != victim->OwnerPlayer() || !killer.isLocal()) return;
    CharacterState* k =
        CharacterState::GetCharacterWithPlayerAndCharacterId(machine(), killer, killerId);
    // Killing oneself, for example with one's own explosion, earns nothing.
    if (!k || k == victim) return;
    CharacterTeamType victimTeam = TeamOf(victim);
    CharacterTeamType killerTeam = TeamOf(k);
    // Teammates earn nothing from each other. NONE is excluded because without teams everyone
    // would share it and no kill would count.
    if (victimTeam != CharacterTeamType::NONE && victimTeam == killerTeam) return;
    if (CharacterScore* score = k->characterScore.get()) {
        score->SetKillCount(score->KillCount() + 1);
        if (k->characterBeadBasket) k->characterBeadBasket->TryAddBeadExp(true, killExp);
        score->SetScore(score->Score() + killScore);
    }
    if (auto* teams = TeamController::Instance(machine()))
        teams->IncrementScoreForMyTeam(killerTeam, killTeamPoints);
}

void CharacterHealth::RPCAddAssistCount(RoomMember killer, int killerId, const CallInfo& info) {
    CharacterState* victim = State();
    RoomService* r = room();
    if (!victim || !r || info.sender != victim->OwnerPlayer()) return;
    RoomMember local = r->localMember();
    CharacterState* k =
        CharacterState::GetCharacterWithPlayerAndCharacterId(machine(), killer, killerId);
    CharacterTeamType victimTeam = TeamOf(victim);
    double now = r->serverTime();
    // Goes through this member's own characters, because lastHitTimes_ on this machine holds only
    // the hits that they dealt to the victim.
    for (int id = 0; id < kNumberOfPlayers; ++id) {
        CharacterState* c =
            CharacterState::GetCharacterWithPlayerAndCharacterId(machine(), local, id);
        // The killer gets no assist on top of the kill, and the victim gets none for its own
        // death.
        if (!c || c == k || c == victim) continue;
        double hitAt = lastHitTimes_[static_cast<size_t>(id)];
        // With a window of 5 seconds, a hit at 100.0 counts for a call handled at 104.9 but not at
        // 105.0. The clock is read when this member handles the call, not when the victim died.
        if (hitAt < 0 || now - hitAt >= assistWindow) continue;
        CharacterTeamType team = TeamOf(c);
        if (victimTeam != CharacterTeamType::NONE && team == victimTeam) continue;
        if (c->characterScore)
            c->characterScore->SetAssistCount(c->characterScore->AssistCount() + 1);
        if (auto* teams = TeamController::Instance(machine()))
            teams->IncrementScoreForMyTeam(team, assistTeamPoints);
    }
}

void CharacterHealth::RPCUpdateKillFeed(RoomMember killer, int killerId, RoomMember victim,
                                        int victimId, AttackMethod method, const CallInfo& info) {
    CharacterState* self = State();
    RoomService* r = room();
    if (!self || !r || info.sender != self->OwnerPlayer()) return;
    if (!killer || !victim) return;
    CharacterState* k =
        CharacterState::GetCharacterWithPlayerAndCharacterId(machine(), killer, killerId);
    CharacterState* v =
        CharacterState::GetCharacterWithPlayerAndCharacterId(machine(), victim, victimId);
    // Names and teams are read from the characters themselves, so a member that does not have both
    // of them shows no line.
    if (!k || !v) return;
    // Character 0 is taken as a member's hero. If there is none here, localTeam is NONE and all
    // four flags below come out false, as k and v are not null.
    CharacterState* localHero =
        CharacterState::GetCharacterWithPlayerAndCharacterId(machine(), r->localMember(), 0);
    CharacterTeamType localTeam = TeamOf(localHero);
    bool hasTeam = localTeam != CharacterTeamType::NONE;
    KillFeedLine line;
    line.killerName = NameOf(k);
    line.victimName = NameOf(v);
    line.method = method;
    line.killerIsMine = k == localHero;
    line.killerIsAlly = hasTeam && TeamOf(k) == localTeam;
    line.victimIsMine = v == localHero;
    line.victimIsAlly = hasTeam && TeamOf(v) == localTeam;
    KillFeed* feed = machine().Instance<KillFeed>();
    if (!feed) return;
    feed->AddLine(line);
    // The local hero's own death comes first: if it killed itself, only the death is announced,
    // with its own name as the killer.
    if (victim.isLocal() && victimId == 0)
        feed->AddAnnouncement({line.killerName, true});
    else if (killer.isLocal() && killerId == 0)
        feed->AddAnnouncement({line.victimName, false});
}

// ------------------------------------------------------------------ healing and pushes

void CharacterHealth::ReceiveHeal(int healAmount) {
    CharacterState* s = State();
    NetworkView* v = view();
    if (!s || !v) return;
    // A heal of 20 with a 30 percent bonus gives 20 + 600 / 100 = 26. The division drops the
    // fraction, so a self-heal of 2 with the same bonus stays at 2.
    int64_t amount =
        static_cast<int64_t>(healAmount) + static_cast<int64_t>(healAmount) * bonusHeal / 100;
    v->Call(RemoteCallNames::AddHP, CallTarget::To(s->OwnerPlayer()), ClampToInt(amount));
}

void CharacterHealth::RPCAddHP(int amount, const CallInfo& info) {
    CharacterState* s = State();
    if (!s || !isMine()) return;
    // Heals come from the owner itself or from what the master client runs (pickups).
    if (info.sender != s->OwnerPlayer() && !info.sender.isMasterClient()) return;
    // A negative heal would take HP without the death sequence.
    if (amount <= 0 || s->CurrentState() != CharacterStateType::ALIVE) return;
    // A heal never lowers HP, even one above a maximum the HP skill brought down.
    int64_t healed = std::min<int64_t>(maxHP, static_cast<int64_t>(Hp()) + amount);
    // At a maximum of 100, 95 HP healed by 10 ends at 100. With 150 HP the capped value is 100,
    // and the larger of the two keeps 150.
    SetHp(ClampToInt(std::max<int64_t>(Hp(), healed)));
}

void CharacterHealth::RPCGetKnockback(Vec3 knockback) {
    CharacterState* s = State();
    if (!s || !isMine()) return;
    // The same HP and state tests as for damage, but without isShielded: a shielded character
    // loses no HP and can still be pushed.
    if (Hp() <= 0 || s->CurrentState() != CharacterStateType::ALIVE) return;
    if (s->characterMovement) s->characterMovement->TryGetForce(transform().position(), knockback);
}

void CharacterHealth::Reset() {
    if (!isMine()) return;
    SetHp(maxHP);
    SetAdditionalHp(0);
}

void CharacterHealth::ApplyBonusHP(int bonusAmount) {
    // Built from baseHP, not from the current maximum, so a new bonus replaces the old one: 100 +
    // 50 is 150 however often it is applied. The seconds in ApplyBonuAdditionalHPTime add up
    // instead.
    maxHP = baseHP + bonusAmount;
    // Raised to the new maximum, never above it.
    if (isMine()) SetHp(maxHP);
}

void CharacterHealth::ApplyBonusHPWithoutRecharge(int bonusAmount) {
    // The skill sets the maximum outright, even below a hero's own larger one; HP stays as it is.
    maxHP = baseHP + bonusAmount;
}

// ------------------------------------------------------------------ shields and the mech

void CharacterHealth::TurnOnShield() {
    // A request made while a shield is up is dropped, not queued, and does not lengthen the
    // running one.
    if (isShielded) return;
    // The flag is set on this machine only and is not sent. Damage is decided on the owner's copy,
    // so that is the flag that blocks a hit.
    isShielded = true;
    if (shieldVisual) shieldVisual->SetActive(true);
    shieldTimer_ = StartRoutine(ShieldTimer(shieldDuration));
}

void CharacterHealth::TurnOnShieldSkill(float durationTime) {
    if (isShielded) return;
    isShielded = true;
    if (shieldVisual) shieldVisual->SetActive(true);
    // Remembered like the spawn shield's, so that a later shield is never cut short by this one.
    shieldTimer_ = StartRoutine(ShieldTimer(durationTime));
}

void CharacterHealth::StopTurnOffShield() {
    if (!isShielded) return;
    // A timer left running would go on to clear the flag of a shield raised later.
    StopRoutine(shieldTimer_);
    shieldTimer_ = {};
    isShielded = false;
}

Routine CharacterHealth::ShieldTimer(float duration) {
    co_await Wait(duration);
    isShielded = false;
    if (shieldVisual) shieldVisual->SetActive(false);
    shieldTimer_ = {};
}

void CharacterHealth::TurnOnAdditionalHP() {
    // A second drain loop beside the first would empty the additional HP twice as fast; the flag
    // is released when the loop ends.
    if (isAdditionalHPAdded) return;
    isAdditionalHPAdded = true;
    SetAdditionalHp(maxAdditionalHP);
    StartRoutine(DrainAdditionalHP());
}

Routine CharacterHealth::DrainAdditionalHP() {
    // LeftAdditionalHP also gives 0 once the room is left, so the loop ends then too, whatever
    // amount remains.
    while (LeftAdditionalHP() > 0.0f) {
        co_await Wait(1.0);
        // A duration of zero or less drains it all at once.
        float reduce = additionalHpDuration > 0.0f
                           ? static_cast<float>(maxAdditionalHP) / additionalHpDuration
                           : static_cast<float>(maxAdditionalHP);
        // With 1000 over 15 seconds each step takes about 66.7 and the rest is cut to a whole
        // number: 933, 866 and so on, 62 after the 14th step and 0 after the 15th.
        SetAdditionalHp(std::max(static_cast<int>(static_cast<float>(AdditionalHp()) - reduce), 0));
    }
    isAdditionalHPAdded = false;
    // The state may have changed during the waits. Only a character still in ON_MECH goes back to
    // ALIVE; one that died on its mech must not be revived here.
    CharacterState* s = State();
    if (s && s->CurrentState() == CharacterStateType::ON_MECH)
        s->ChangeState(CharacterStateType::ALIVE);
}

// ------------------------------------------------------------------ every frame

void CharacterHealth::Update() {
    if (!Connected()) return;
    CharacterState* s = State();
    // The handler would refuse every repeat while the body lies below the line; asking only
    // while it could still die saves a call per frame.
    if (s && isMine() && transform().position().y <= deadZoneY && Hp() > 0 && s->IsAliveOrOnMech())
        ReceiveAttackByDeadzone();
    if (isSelfHealing) {
        selfHealingTime += machine().clock().deltaTime();
        if (selfHealingTime > selfHealingPeriod) {
            ReceiveHeal(selfHealAmount);
            // Set to 0, not reduced by the period, so time beyond it is lost: at 1.52 seconds the
            // extra 0.02 is dropped, and one very long frame brings a single heal.
            selfHealingTime = 0.0f;
        }
    }
}

void CharacterHealth::OnNetworkInstantiate(const InstantiateInfo&) {
    hud_ = machine().Instance<FloatingHud>();
    if (hud_) hud_->Add(FloatingHud::Item::Bars, gameObject());
}

void CharacterHealth::OnDestroy() {
    if (hud_) hud_->Remove(FloatingHud::Item::Bars, gameObject());
}

bool CharacterHealth::InMainCameraView() const {
    Camera* camera = Camera::main(machine());
    // With no camera to judge by, a hit counts as on screen and keeps its full damage.
    if (!camera) return true;
    // The follower judges by the view the rule was tuned for, whatever the picture's zoom.
    const auto* follow = camera->GetComponent<FollowTargetForCamera>();
    Vec3 p = follow ? follow->RuleViewportPoint(*camera, transform().position())
                    : camera->WorldToViewportPoint(transform().position());
    // The view spans 0 to 1, so this allows a margin of 0.2 around it: 1.15 is still inside, 1.25
    // is not. Only x and y are tested; depth plays no part.
    auto inside = [](float c) { return c > -0.2f && c <= 1.2f; };
    return inside(p.x) && inside(p.y);
}

}  // namespace quillet
