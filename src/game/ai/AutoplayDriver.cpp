/*
 * Plays a hero without a person by writing stick axes and the fire button into the machine's
 * Input. Each Update first answers the death menu and finds this machine's own hero, then picks a
 * target, a goal and firing times on timers, most of them with CharacterAI's periods, and last
 * feeds the resulting move and aim. SetGoal plans a path and NextMove walks its corners, so the
 * goal, the path and the corner index belong together and change together. Whenever the hero
 * cannot act, neutral input is fed so that nothing stays held.
 */
#include "game/ai/AutoplayDriver.h"

#include <cmath>
#include <cstdlib>

#include "engine/Input.h"
#include "engine/Machine.h"
#include "engine/camera/Camera.h"
#include "game/character/CharacterAI.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterInventory.h"
#include "game/character/CharacterState.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/hud/UIViewPauseMenu.h"
#include "game/io/Bead.h"
#include "game/io/SkillSetOffer.h"
#include "game/match/TimeController.h"
#include "services/room/NetworkView.h"

namespace quillet {

namespace {

constexpr const char* kObjectName = "Autoplay";
/// A corner closer than this (sideways) counts as reached.
constexpr float kCornerReached = 0.3f;
// Squared lengths up to this count as zero, so that no direction is normalised from almost
// nothing.
constexpr float kZeroSqr = 1e-8f;

Vec3 Flat(Vec3 v) {
    v.y = 0.0f;
    return v;
}

}  // namespace

AutoplayDriver& AutoplayDriver::Attach(Machine& machine) {
    // A second call returns the driver already there, so two of them do not write to the same
    // Input.
    if (auto* existing = machine.scenes().FindObjectOfType<AutoplayDriver>(true)) return *existing;
    GameObject& o = machine.CreateObject(kObjectName);
    machine.scenes().DontDestroyOnLoad(o);
    return o.AddComponent<AutoplayDriver>();
}

CharacterState* AutoplayDriver::FindHero() {
    CharacterState* h = hero_.get();
    // The remembered hero serves as long as it exists and is still this machine's own; otherwise
    // the characters are searched again.
    if (h && h->isMine()) return h;
    hero_ = {};
    for (CharacterState* c : machine().scenes().FindObjectsOfType<CharacterState>())
        if (!c->IsBot() && c->isMine() && c->view()) {
            hero_ = *c;
            double now = machine().clock().time();
            // The first look round comes a moment after the hero appears, as a bot's does.
            nextSearch_ = now + CharacterAI::kSearchPeriod / 2;
            // Aiming starts together with the first search, since that search picks the target.
            nextAim_ = nextSearch_;
            nextWeaponCheck_ = now + CharacterAI::kWeaponCheckPeriod;
            return c;
        }
    return nullptr;
}

void AutoplayDriver::AnswerDeathMenu() {
    auto* menu = machine().scenes().FindObjectOfType<UIViewPauseMenu>();
    if (menu && menu != menu_.get()) {  // a new match
        menu_ = menu;
        revivesLeft_ = ioRevives;
    }
    // Any interruption restarts the wait, so the delay counts one unbroken stretch of the menu
    // waiting for an answer.
    if (!menu || !menu->showing() || menu->quitting() || menu->adShowing()) {
        menuSeenFor_ = 0;
        return;
    }
    // Unscaled time keeps the wait running even if game time is slowed or stopped.
    menuSeenFor_ += machine().clock().unscaledDeltaTime();
    if (menuSeenFor_ < menuAnswerDelay) return;
    // Reset before the click, so a menu that is still showing afterwards gets its next answer a
    // full delay later and not in the next frame.
    menuSeenFor_ = 0;
    // With ioRevives at 2, the first two offers in a match are accepted and the third answer
    // quits.
    if (menu->resurrectOffered() && revivesLeft_ > 0) {
        --revivesLeft_;
        menu->OnResurrectButtonClick();
    } else {
        menu->OnQuitButtonClick();
    }
}

// Reads comma-separated times in ascending order. On false, out may still hold the values read
// before the bad one.
bool AutoplayDriver::ParseDeaths(const std::string& text, std::vector<double>& out) {
    out.clear();
    if (text.empty()) return true;
    size_t at = 0;
    while (true) {
        size_t comma = text.find(',', at);
        std::string part =
            text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        char* end = nullptr;
        double v = std::strtod(part.c_str(), &end);
        // Rejects an empty part, trailing characters, negative values and a time below the one
        // before it; !(v >= 0) also catches NaN. "10,30,30" passes, while "30,10" and "10," fail.
        if (part.empty() || end != part.c_str() + part.size() || !(v >= 0) ||
            (!out.empty() && v < out.back()))
            return false;
        out.push_back(v);
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

void AutoplayDriver::ApplyScriptedDeath(CharacterState& hero) {
    auto* timer = TimeController::Instance(machine());
    if (scriptedDeaths.empty() || !timer) return;
    if (deathsMatch_.get() != &timer->gameObject()) {  // a new match counts from its start
        deathsMatch_ = timer->gameObject();
        nextDeath_ = 0;
    }
    if (timer->timerMode != TimerModeType::FIGHTING || nextDeath_ >= scriptedDeaths.size()) return;
    auto* net = RealtimeNetworkManager::Instance(machine());
    int length = net && net->GameplayMode() == GameplayModeType::F4A_IO ? timer->ioFightTime
                                                                        : timer->rumbleFightTime;
    // The timer shows the time left, so this is the time fought: a length of 180 with 150 showing
    // gives 30, and a death scripted for 25 is due.
    double fought = length - timer->CalcTimeToShow();
    // A due death is not used up while the hero is down; it waits until the hero is alive again,
    // so two close times still give two deaths.
    if (fought < scriptedDeaths[nextDeath_] || !hero.IsAliveOrOnMech() || !hero.characterHealth)
        return;
    hero.characterHealth->ReceiveAttackByDeadzone();
    ++nextDeath_;
}

void AutoplayDriver::Update() {
    // Comes before the hero checks because the menu needs its answer just when there may be no
    // living hero.
    AnswerDeathMenu();
    CharacterState* h = FindHero();
    RoomService* r = h ? h->room() : nullptr;
    if (h && r && r->inRoom()) ApplyScriptedDeath(*h);
    // Tested after the scripted death, which may have killed the hero in this very frame.
    if (!h || !r || !r->inRoom() || r->rejoining() || !h->IsAliveOrOnMech()) {
        target_ = {};
        // Forgetting the goal keeps a revived hero from following a path planned from where it
        // died.
        hasGoal_ = false;
        Feed(vec3::zero, vec3::zero, false);
        return;
    }
    ChooseSkill();
    Decide(*h);
    Vec3 at = h->transform().position();
    Vec3 aim = target_ ? Flat(aimPoint_ - at) : vec3::zero;
    Feed(NextMove(at), aim, machine().clock().time() < fireUntil_);
}

void AutoplayDriver::Decide(CharacterState& hero) {
    double now = machine().clock().time();
    Vec3 at = hero.transform().position();
    bool melee = CharacterAI::HoldsMeleeWeapon(hero.characterInventory.get());
    // A target whose member went away is looked past at once.
    if (target_ && target_->IsAway()) nextSearch_ = now;
    if (now >= nextSearch_) {
        nextSearch_ = now + CharacterAI::kSearchPeriod;
        // A hero cannot jump, so only walkable paths count.
        auto choice = CharacterAI::FindNearestReachableEnemy(machine(), hero, at,
                                                             CharacterAI::kMaxTargetDistance, true);
        target_ = choice.target ? Ref<CharacterState>(*choice.target) : Ref<CharacterState>();
        targetDistance_ = choice.distance;
        CharacterState* t = choice.target;
        // Priorities in order: fight a close enemy, collect a bead, approach a distant enemy,
        // wander. Against a close enemy a melee hero closes in, while a ranged one steps back if
        // the enemy is nearer than kBackOffDistance.
        if (t && choice.distance <= enemyCloseDistance) {
            if (melee)
                SetGoal(t->transform().position(), CharacterAI::kMeleeStoppingDistance);
            else if (choice.distance < CharacterAI::kBackOffDistance)
                SetGoal(at - CharacterAI::kRetreatDistance * hero.transform().forward(), 0.0f);
            else
                SetGoal(t->transform().position(), CharacterAI::kRangedStoppingDistance);
        } else if (!HeadForBead(at)) {
            if (t)
                SetGoal(t->transform().position(), CharacterAI::kRangedStoppingDistance);
            else
                Wander(at, hero.transform().forward());
        }
    }
    if (now >= nextAim_) {
        nextAim_ = now + CharacterAI::kAimRefreshPeriod;
        // The aim point is sampled on this timer and not tracked every frame, so against a moving
        // target it lags by up to one period.
        if (CharacterState* t = target_.get()) aimPoint_ = t->transform().position();
    }
    if (now >= nextWeaponCheck_) {
        nextWeaponCheck_ = now + CharacterAI::kWeaponCheckPeriod;
        CharacterState* t = target_.get();
        if (t && t->characterInventory) {
            // Measured afresh, since the distance from the last search may be out of date.
            float d = math::Distance(at, t->transform().position());
            float range =
                melee ? CharacterAI::kMaxMeleeFireDistance : CharacterAI::kMaxFireDistance;
            // Each check in range pushes the end of firing further out; once a check fails, the
            // hold simply runs out.
            if (d <= range) fireUntil_ = now + CharacterAI::kFireHoldTime;
        }
    }
    // Plans again to the same goal from where the hero now stands. A goal set earlier in this call
    // has already moved nextPlan_ on.
    if (hasGoal_ && now >= nextPlan_) SetGoal(goal_, stoppingDistance_);
}

bool AutoplayDriver::HeadForBead(const Vec3& at) {
    auto* rules = RealtimeNetworkManager::Instance(machine());
    if (!rules || rules->GameplayMode() != GameplayModeType::F4A_IO) return false;
    Bead* nearest = nullptr;
    // Starting from the search distance makes the one comparison below serve as the range limit
    // too.
    float best = beadSearchDistance;
    for (Bead* b : machine().scenes().FindObjectsOfType<Bead>()) {
        float d = math::Distance(at, b->transform().position());
        if (d < best) {
            best = d;
            nearest = b;
        }
    }
    if (!nearest) return false;
    SetGoal(nearest->transform().position(), 0.0f);
    // False when no path leads to the bead, so that Decide goes on to its next choice.
    return hasGoal_;
}

void AutoplayDriver::Wander(const Vec3& at, const Vec3& forward) {
    float angle = machine().random().Range(0.0f, 360.0f);
    Vec3 offset = math::AngleAxis(angle, vec3::up) * Flat(forward);
    Vec3 goal = at + wanderDistance * math::Normalized(offset);
    // If no mesh point is found nearby, the raw point is tried; should planning fail, the hero
    // stands until the next search.
    if (auto onMesh = machine().navigation().SamplePosition(goal, 2.0f)) goal = *onMesh;
    SetGoal(goal, 0.0f);
}

void AutoplayDriver::SetGoal(const Vec3& goal, float stoppingDistance) {
    goal_ = goal;
    stoppingDistance_ = stoppingDistance;
    nextPlan_ = machine().clock().time() + replanPeriod;
    CharacterState* h = hero_.get();
    // A failed plan clears hasGoal_, which stops both the walking and the periodic replanning
    // until a new goal is set.
    hasGoal_ = h && machine().navigation().CalculatePath(h->transform().position(), goal, path_);
    // Corner 0 is where the path starts, so walking begins with the next one.
    corner_ = 1;
}

Vec3 AutoplayDriver::NextMove(const Vec3& at) {
    if (!hasGoal_ || path_.corners.size() < 2) return vec3::zero;
    float remaining = 0.0f;
    Vec3 from = at;
    // Corners are passed by their sideways distance, so a difference in height cannot hold the
    // hero at one.
    while (corner_ < path_.corners.size() &&
           math::Magnitude(Flat(path_.corners[corner_] - at)) < kCornerReached)
        ++corner_;
    if (corner_ >= path_.corners.size()) return vec3::zero;
    for (size_t i = corner_; i < path_.corners.size(); ++i) {
        // Sums the way left along the path, not the straight line: 3 to a corner and 4 more after
        // it make 7, so a stopping distance of 6 keeps the hero walking although the goal is 5
        // away.
        remaining += math::Magnitude(Flat(path_.corners[i] - from));
        from = path_.corners[i];
    }
    if (remaining <= stoppingDistance_) return vec3::zero;
    // The hero walks: at a link's start it waits for the next plan.
    if (corner_ > 0 && (path_.cornerFlags[corner_ - 1] & NavMeshPath::kLinkStart))
        return vec3::zero;
    Vec3 d = Flat(path_.corners[corner_] - at);
    return math::SqrMagnitude(d) > kZeroSqr ? math::Normalized(d) : vec3::zero;
}

void AutoplayDriver::ChooseSkill() {
    auto* offer = machine().scenes().FindObjectOfType<SkillSetOffer>();
    // Called each frame the hero can act, so it has to pass quietly when nothing is on offer.
    if (!offer || offer->offer.empty()) return;
    offer->Choose(machine().random().Range(0, static_cast<int>(offer->offer.size())));
}

void AutoplayDriver::Feed(const Vec3& move, const Vec3& aim, bool fire) {
    // The hero's control reads the sticks relative to the camera: forward F (the camera's
    // forward laid flat, or its up when it looks straight down) and right R. Solve
    // world = v F + h R for the stick values.
    Vec3 forward = vec3::forward;
    Vec3 right = vec3::right;
    if (Camera* camera = Camera::main(machine())) {
        Transform& t = camera->transform();
        Vec3 flat = Flat(t.forward());
        if (math::SqrMagnitude(flat) <= kZeroSqr) flat = Flat(t.up());
        forward = math::Normalized(flat);
        right = t.right();
    }
    // The determinant of the two ground-plane equations. With forward (0,0,1) and right (1,0,0) it
    // is 1, and a world direction of (0.6,0,0.8) gives h 0.6 and v 0.8.
    float det = forward.z * right.x - forward.x * right.z;
    auto sticks = [&](const Vec3& w, float& h, float& v) {
        // Near zero the two axes are parallel on the ground and the equations have no single
        // answer, so the stick rests.
        if (std::fabs(det) < 1e-6f) {
            h = v = 0.0f;
            return;
        }
        v = (w.z * right.x - w.x * right.z) / det;
        h = (forward.z * w.x - forward.x * w.z) / det;
        float length = std::sqrt(h * h + v * v);
        // An aim offset of (3,0,4) has length 5 and shrinks to 0.6 and 0.8; anything shorter than
        // 1 keeps its length.
        if (length > 1.0f) h /= length, v /= length;
    };
    float h, v, ah, av;
    sticks(move, h, v);
    sticks(aim, ah, av);
    Input& input = machine().input();
    input.SetAxis(Input::kHorizontal, h);
    input.SetAxis(Input::kVertical, v);
    input.SetAxis(Input::kAimHorizontal, ah);
    input.SetAxis(Input::kAimVertical, av);
    // Written only on a change, so holding fire over many frames sets the button once.
    if (input.GetButton(Input::kFire) != fire) input.SetButton(Input::kFire, fire);
}

void AutoplayDriver::OnDisable() {
    // Update stops running on a disabled driver, so without this the last stick and fire values
    // would stay in the Input.
    Feed(vec3::zero, vec3::zero, false);
}

}  // namespace quillet
