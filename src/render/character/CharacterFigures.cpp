/*
 * Turns the characters found in the scenes into rigid figure parts and adds them to the draw list.
 * Collect keeps a State per object id between frames and hands it to CollectOne, where Notice
 * turns trigger counts into times since the last shot, hit and swap, and Pose builds the parts
 * from them. The order matters: Pose reads those times and writes view.onMech, which Mark and
 * Flash then read together with the stored parts. A dying character takes another path, where its
 * last pose becomes a rag doll without ring or flash.
 */
#include "render/character/CharacterFigures.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/Machine.h"
#include "engine/animation/Animator.h"
#include "engine/render/MeshRenderer.h"
#include "game/character/CharacterAnimation.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterInventory.h"
#include "game/character/CharacterState.h"
#include "game/character/SkinApplier.h"
#include "game/combat/Weapon.h"
#include "game/hud/FollowingHUDTeamGuideLine.h"
#include "game/hud/HudLocal.h"
#include "game/presentation/HeroPreview.h"
#include "render/character/FigureShapes.h"
#include "render/character/HumanoidRig.h"
#include "render/character/MechRig.h"
#include "render/character/WeaponPose.h"

namespace quillet::render {
namespace {

/// Seconds a hit flinch lasts.
constexpr float kFlinchTime = 0.3f;
/// The rag doll takes this share of the character's knockback: enough to topple it backwards,
/// not to throw it across the arena.
constexpr float kKnockbackShare = 0.4f;
/// The hull and rider's shield ball, in units across.
constexpr float kShieldSize = 2.3f;
constexpr float kMechShieldSize = 3.8f;
/// The team ring across, on foot and on the mech; how long the shooting mark and the muzzle
/// flash stay after a shot.
constexpr float kRingSize = 1.7f;
constexpr float kMechRingSize = 3.2f;
constexpr float kShootingMarkTime = 0.6f;
constexpr float kFlashTime = 0.07f;

// Falls from 1 to 0 along a square, quick at first and soft at the end: 0.075 s into a 0.15 s kick
// gives 0.5 * 0.5 = 0.25. The timers start at 1000 s, so a new figure shows no kick or flinch.
float Decay(float since, float length) {
    if (!std::isfinite(since) || since < 0.0f || since >= length) return 0.0f;
    float t = 1.0f - since / length;
    return t * t;
}

// A missing animator, a missing parameter or a value that is not finite reads as 0, so the figure
// stands still instead of failing.
float Param(const Animator* animator, const char* name) {
    if (!animator || !animator->HasParameter(name)) return 0.0f;
    float v = animator->GetFloat(name);
    return std::isfinite(v) ? v : 0.0f;
}

Vec3 Apply(const Mat4& m, const Vec3& p) {
    return Vec3(m * Vec4(p, 1.0f));
}

bool Finite(const Mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

// One bad number in the frame, the radius or any shape's matrix or colour rejects the whole part.
bool Finite(const FigurePart& part) {
    if (!Finite(part.frame) || !std::isfinite(part.radius)) return false;
    for (const DrawItem& s : part.shapes) {
        const Color& c = s.color;
        if (!Finite(s.model) || !std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) ||
            !std::isfinite(c.a))
            return false;
    }
    return true;
}

void Handle(GameObject* object, DrawList& out) {
    if (!object) return;
    for (MeshRenderer* r : object->GetComponentsInChildren<MeshRenderer>(true))
        out.handled.insert(r);
}

// The mesh is taken when the renderer has no primitive kind. An item counts as glowing once any
// channel of its emission colour is above zero, and Mark later leaves glowing items without a rim.
DrawItem ItemOf(const MeshRenderer& r, const Mat4& model) {
    DrawItem item;
    item.primitive = r.primitive();
    if (item.primitive == PrimitiveKind::None) item.mesh = r.mesh;
    item.model = model;
    item.color = r.color;
    auto glow = r.colors.find("_EmissionColor");
    item.emissive = glow != r.colors.end() &&
                    (glow->second.r > 0.0f || glow->second.g > 0.0f || glow->second.b > 0.0f);
    return item;
}

/// The drawn renderers below `node`, each relative to the node (skin parts on the head or
/// back node).
std::vector<DrawItem> Hung(Transform* node) {
    // The search starts at the node's children, so a renderer on the node itself is not taken.
    // Multiplying by the node's inverse removes its place in the world, which lets the rig put the
    // parts wherever the posed head or back ends up.
    std::vector<DrawItem> items;
    if (!node || !node->gameObject().activeInHierarchy()) return items;
    Mat4 inverse = glm::inverse(node->localToWorldMatrix());
    for (Transform* child : node->children())
        for (MeshRenderer* r : child->gameObject().GetComponentsInChildren<MeshRenderer>())
            if (r->enabled())
                items.push_back(ItemOf(*r, inverse * r->transform().localToWorldMatrix()));
    return items;
}

/// The drawn renderers of a weapon, in world space moved by `carry`.
std::vector<DrawItem> Carried(GameObject& visual, const Mat4& carry) {
    std::vector<DrawItem> items;
    for (MeshRenderer* r : visual.GetComponentsInChildren<MeshRenderer>())
        if (r->enabled()) items.push_back(ItemOf(*r, carry * r->transform().localToWorldMatrix()));
    return items;
}

}  // namespace

// Returns the first match, so with several guns of one kind the later ones are reached through
// `parts`. The pointer lasts until the parts are replaced.
const FigurePart* CharacterFigures::FigureView::Part(FigurePartId id) const {
    for (const FigurePart& p : parts)
        if (p.id == id) return &p;
    return nullptr;
}

// The pointer leads into the map's own entry. A Collect that no longer finds the character erases
// that entry, so don't keep the pointer across frames.
const CharacterFigures::FigureView* CharacterFigures::Figure(uint64_t objectId) const {
    auto it = figures_.find(objectId);
    return it == figures_.end() ? nullptr : &it->second.view;
}

std::optional<CharacterFigures::Relation> CharacterFigures::RelationOf(Machine& machine,
                                                                       CharacterState& character) {
    // The lobby's hero on its stand is the own one.
    if (character.GetComponent<HeroPreview>()) return Relation::Own;
    // The character's guide marks say which side it is on; the own one is told apart here.
    auto* guide = character.GetComponent<FollowingHUDTeamGuideLine>();
    if (!guide || !(guide->allyShown() || guide->enemyShown())) return std::nullopt;
    // The enemy mark is tested first and wins should both marks be shown.
    if (guide->enemyShown()) return Relation::Enemy;
    return &character == HudLocal::Hero(machine) ? Relation::Own : Relation::Ally;
}

// Must run after the figure's parts are emitted and its view is stored. `firstItem` is the index
// in the list where this figure's items begin, so the rim leaves earlier figures alone. With an
// unknown side, or a ring material without a colour, there is neither rim nor ring.
void CharacterFigures::Mark(CharacterState& character, const State& state, size_t firstItem,
                            DrawList& out) {
    std::optional<Relation> side = RelationOf(character.machine(), character);
    if (!side) return;
    Relation relation = *side;
    const Material* ring = materials_.Find(relation == Relation::Own    ? "ring_own"
                                           : relation == Relation::Ally ? "ring_ally"
                                                                        : "ring_enemy");
    if (!ring || !ring->color) return;
    // The material's third parameter is the rim strength, with 0.5 standing in when it is zero or
    // negative.
    Color colour = *ring->color;
    // The rim in the team colour on everything the figure drew.
    float rim = ring->params.z > 0.0f ? ring->params.z : 0.5f;
    for (size_t i = firstItem; i < out.items.size(); ++i)
        if (!out.items[i].emissive) out.items[i].rim = {colour.r, colour.g, colour.b, rim};

    Transform& root = character.transform();
    Vec3 feet = root.position();
    if (!std::isfinite(feet.x) || !std::isfinite(feet.y) || !std::isfinite(feet.z)) return;
    float size = state.view.onMech ? kMechRingSize : kRingSize;
    DrawItem disc;
    disc.primitive = PrimitiveKind::Plane;
    // Lifted 3 cm so the disc does not share a plane with ground at foot height. The arrow below
    // sits at 3.5 cm, just over the ring.
    disc.model = glm::scale(glm::translate(Mat4(1.0f), feet + Vec3(0.0f, 0.03f, 0.0f)),
                            Vec3(size, 1.0f, size));
    disc.color = {colour.r, colour.g, colour.b, 0.92f};
    disc.emissive = true;
    disc.castsShadow = false;
    disc.material = ring->packed();
    out.items.push_back(disc);

    auto* guide = character.GetComponent<FollowingHUDTeamGuideLine>();
    if (guide && guide->shootingShown()) {
        // A root that points straight up or down leaves no direction on the ground, and the length
        // test then skips the arrow.
        Vec3 aim = math::Normalized(math::ProjectOnPlane(root.forward(), vec3::up));
        if (math::Magnitude(aim) > 0.5f) {
            // The guide holds the mark; the figure fades it over the same time from the shot.
            float fade = std::clamp(1.0f - state.sinceFire / kShootingMarkTime, 0.2f, 1.0f);
            float yaw = std::atan2(aim.x, aim.z);
            DrawItem arrow;
            arrow.primitive = PrimitiveKind::Box;
            // The arrow's centre lies 0.2 outside the ring: 0.85 + 0.2 = 1.05 from the feet on
            // foot, 1.8 on the mech.
            Mat4 m = glm::translate(Mat4(1.0f),
                                    feet + aim * (0.5f * size + 0.2f) + Vec3(0.0f, 0.035f, 0.0f));
            // The extra eighth of a turn points a corner of the flat square box along the aim, so
            // it reads as an arrowhead.
            m = glm::rotate(m, yaw + 0.7853982f, vec3::up);
            arrow.model = glm::scale(m, Vec3(0.32f, 0.01f, 0.32f));
            arrow.color = {colour.r, colour.g, colour.b, 0.95f * fade};
            arrow.emissive = true;
            arrow.castsShadow = false;
            out.items.push_back(arrow);
        }
    }
}

void CharacterFigures::Collect(Machine& machine, double realTime, DrawList& out) {
    materials_.Load(machine.content());
    // A clock gone bad holds the figures still rather than poisoning every pose.
    if (!std::isfinite(realTime)) realTime = lastRealTime_;
    lastRealTime_ = realTime;
    std::unordered_set<uint64_t> present;
    for (CharacterState* character : machine.scenes().FindObjectsOfType<CharacterState>()) {
        uint64_t id = character->gameObject().id();
        present.insert(id);
        // Creates the state at first sight, with `started` still false.
        State& state = figures_[id];
        double elapsed = state.started ? realTime - state.lastTime : 0.0;
        // A clock that runs backwards gives 0, and a 2 s hitch moves the figure by 0.25 s, so the
        // phases and the rag doll take no huge step.
        float dt =
            std::isfinite(elapsed) ? static_cast<float>(std::clamp(elapsed, 0.0, 0.25)) : 0.0f;
        state.lastTime = realTime;
        CollectOne(*character, state, dt, realTime, out);
        // Set after CollectOne because Notice has to see false on the first frame, when it takes
        // the trigger counts as its baseline.
        state.started = true;
    }
    // A character that was not found this frame loses its state; if it comes back, it starts anew.
    std::erase_if(figures_, [&](const auto& entry) { return !present.count(entry.first); });
}

void CharacterFigures::CollectOne(CharacterState& character, State& state, float dt,
                                  double realTime, DrawList& out) {
    GameObject* body = character.bodyNode.get();
    Handle(body, out);
    Handle(character.mechVisual.get(), out);
    if (CharacterHealth* health = character.characterHealth.get())
        Handle(health->shieldVisual.get(), out);
    if (CharacterInventory* inventory = character.characterInventory.get())
        for (Weapon* weapon : inventory->Weapons()) Handle(&weapon->gameObject(), out);

    // Comes before the early return so that triggers counted while hidden are marked as seen, and
    // before Pose, which reads the timers it sets.
    Notice(character, state, dt);
    MeshRenderer* skin = body ? body->GetComponent<MeshRenderer>() : nullptr;
    // The dead and the respawning have their renderers hidden until they are alive again.
    bool shown = body && body->activeInHierarchy() && skin && skin->enabled() &&
                 character.currentState != CharacterStateType::DEAD;
    if (!shown) {
        // Clearing the view as well keeps an old pose from becoming the start of a later fall.
        // Figure() still finds the character, but with no parts.
        state.ragdoll.reset();
        state.view = {};
        return;
    }

    CharacterAnimation* animation = character.characterAnimation.get();
    bool dying = (animation && animation->ragdollMode) ||
                 character.currentState == CharacterStateType::DYING;
    if (dying) {
        // Built once per fall; later dying frames just advance it. Without an earlier pose, a
        // fresh one is made with a step of 0, which leaves the stride phases where they are.
        if (!state.ragdoll) {
            // The rag doll starts from the last pose drawn.
            std::vector<FigurePart> parts = state.view.ragdoll || state.view.parts.empty()
                                                ? Pose(character, state, 0.0f, realTime)
                                                : std::move(state.view.parts);
            // The shield ball is no body piece and must not tumble with the rest.
            std::erase_if(parts, [](const FigurePart& p) { return p.id == FigurePartId::Shield; });
            Transform& root = character.transform();
            float knockback = animation ? animation->ragdollKnockback : 7.5f;
            // Points against the facing direction. The fallback knockback gives 7.5 * 0.4 = 3
            // backwards.
            Vec3 push = -knockback * kKnockbackShare * math::Normalized(root.forward());
            // Derived from the object id, so the same character gets the same seed at every fall.
            auto seed = static_cast<uint32_t>(character.gameObject().id() * 2654435761u);
            state.ragdoll.emplace(std::move(parts), push, root.position().y, seed);
        }
        state.ragdoll->Advance(dt);
        state.view.ragdoll = true;
        state.view.onMech = false;
        state.view.parts = state.ragdoll->parts();
        EmitParts(state.view.parts, out);
        return;
    }

    // Dropping the rag doll once the character no longer dies lets the next death build a new one.
    state.ragdoll.reset();
    std::vector<FigurePart> parts = Pose(character, state, dt, realTime);
    // A transform gone bad (a character flung to infinity) draws nothing rather than garbage.
    std::erase_if(parts, [](const FigurePart& p) { return !Finite(p); });
    state.view.ragdoll = false;
    state.view.parts = std::move(parts);
    // Taken before EmitParts appends, so Mark can tell this figure's items from those already in
    // the list.
    size_t first = out.items.size();
    EmitParts(state.view.parts, out);
    Mark(character, state, first, out);
    if (state.sinceFire < kFlashTime) Flash(state, out);
}

// Reads the parts stored in the view, so they must be this frame's. `t` runs from 1 at the shot to
// 0 at the end and shrinks and dims the star, the glow and the light together.
void CharacterFigures::Flash(State& state, DrawList& out) {
    float t = 1.0f - state.sinceFire / kFlashTime;
    std::vector<const FigurePart*> guns;
    // While riding, the hand weapon is left out, so the flash sits on a mech gun.
    for (const FigurePart& p : state.view.parts)
        if (p.id == FigurePartId::MechGun || (p.id == FigurePartId::Weapon && !state.view.onMech))
            guns.push_back(&p);
    if (guns.empty()) return;
    // The mech's guns take turns.
    const FigurePart& gun = *guns[state.mechFlashSide && guns.size() > 1 ? 1 : 0];
    Vec3 forward = math::Normalized(Vec3(gun.frame[2]));
    // The front of the weapon: its farthest shape along its forward axis.
    float reach = 0.3f;
    // Shapes are relative to the gun's frame, so z is the distance along the barrel. A shape
    // centred at 0.4 with a depth of 0.6 reaches 0.7, which puts the muzzle at 0.78; the reach is
    // at least 0.3.
    for (const DrawItem& shape : gun.shapes) {
        Vec3 centre(shape.model[3]);
        float half = 0.5f * math::Magnitude(Vec3(shape.model[2]));
        reach = std::max(reach, centre.z + half);
    }
    Vec3 muzzle = Vec3(gun.frame[3]) + forward * (reach + 0.08f);
    if (!std::isfinite(muzzle.x) || !std::isfinite(muzzle.y) || !std::isfinite(muzzle.z)) return;
    Sprite star;
    star.position = muzzle;
    star.size = 0.5f + 0.6f * t;
    star.color = {1.0f, 0.86f, 0.5f, t};
    star.additive = 1.0f;
    star.star = 1.0f;
    out.sprites.push_back(star);
    Sprite glow = star;
    glow.position = muzzle + forward * 0.12f;
    glow.size = 1.2f * t + 0.3f;
    glow.color = {1.0f, 0.6f, 0.2f, 0.6f * t};
    glow.star = 0.0f;
    out.sprites.push_back(glow);
    out.lights.push_back({muzzle, {0.8f * t, 0.55f * t, 0.3f * t, 1.0f}, 1.8f});
}

// Compares the animator's running trigger counts with those seen last frame. The timers advance
// first and are reset afterwards, so the frame that notices an event poses it at time 0. Without
// an animation component the timers just run on.
void CharacterFigures::Notice(CharacterState& character, State& state, float dt) {
    state.sinceFire += dt;
    state.sinceHit += dt;
    state.sinceSwap += dt;
    CharacterAnimation* animation = character.characterAnimation.get();
    if (!animation) return;
    int fire = animation->TriggerCount("Fire");
    int hit = animation->TriggerCount("Hit");
    CharacterInventory* inventory = character.characterInventory.get();
    Weapon* current = inventory ? inventory->CurrentWeapon() : nullptr;
    int weapon = current ? inventory->IndexOf(current) : -1;
    // The count belongs to the current weapon's own trigger, so it can jump when the weapon
    // changes.
    int swap = current ? animation->TriggerCount("Swap_" + current->AnimationName()) : 0;
    // What happened before the figure was first seen is not replayed.
    if (state.started) {
        // Several shots since the last frame count as one: going from 3 to 5 resets the timer once
        // and flips the side once.
        if (fire > state.fireSeen) {
            state.sinceFire = 0.0f;
            state.mechFlashSide = !state.mechFlashSide;
        }
        if (hit > state.hitSeen) state.sinceHit = 0.0f;
        if (weapon != state.weaponSeen || swap > state.swapSeen) state.sinceSwap = 0.0f;
    }
    // Stored on the first frame too, and even when a count went down, so the next comparison
    // starts from the current values.
    state.fireSeen = fire;
    state.hitSeen = hit;
    state.swapSeen = swap;
    state.weaponSeen = weapon;
}

// Builds the parts in the order mech, humanoid, weapons, shield. The body node must not be null;
// CollectOne makes sure of that. It also advances the stride phases in `state` and sets
// view.onMech, so call it once per frame with the real step, or with 0 to repeat a pose.
std::vector<FigurePart> CharacterFigures::Pose(CharacterState& character, State& state, float dt,
                                               double realTime) const {
    std::vector<FigurePart> parts;
    GameObject& body = *character.bodyNode.get();
    CharacterAnimation* animation = character.characterAnimation.get();
    CharacterInventory* inventory = character.characterInventory.get();
    // The animation component's animator comes first, then one on the character itself; with
    // neither, Param yields zeros.
    const Animator* animator = animation && animation->characterAnimator
                                   ? animation->characterAnimator.get()
                                   : character.GetComponent<Animator>();
    GameObject* mech = character.mechVisual.get();
    bool onMech = mech && mech->activeInHierarchy();
    Weapon* current = inventory ? inventory->CurrentWeapon() : nullptr;
    WeaponKind kind = onMech    ? WeaponKind::Mech
                      : current ? WeaponKindOf(current->AnimationName())
                                : WeaponKind::Rifle;

    // What rides on the mech moves with its hull.
    Mat4 mechCarry{1.0f};
    if (onMech) {
        const Animator* walker = animation ? animation->mechAnimator.get() : nullptr;
        MechInput in;
        in.mech = mech->transform().localToWorldMatrix();
        if (auto* r = mech->GetComponent<MeshRenderer>()) in.hull = r->color;
        if (auto* r = body.GetComponent<MeshRenderer>()) in.accent = r->color;
        in.forward = Param(walker, "Forward");
        in.right = Param(walker, "Right");
        in.speed = Param(walker, "Speed");
        // The phase grows with speed, so the legs hold their place in the stride when the mech
        // stops. Wrapping keeps the float small enough for fine steps.
        state.walkPhase = std::fmod(state.walkPhase + dt * MechRig::kStrideRate * in.speed, 64.0f);
        in.walkPhase = state.walkPhase;
        in.kick = Decay(state.sinceFire, 0.15f);
        if (const Material* panel = materials_.Find("mech_panel")) in.panel = panel->packed();
        in.time = static_cast<float>(std::fmod(realTime, 1000.0));
        std::vector<FigurePart> hull = MechRig::Build(in);
        parts.insert(parts.end(), hull.begin(), hull.end());
        // Read from right to left: from world into mech space, the hull's own move there, and back
        // to world. Where the hull has not moved, this is the identity and on foot it stays so.
        mechCarry = in.mech * MechRig::Hull(in) * glm::inverse(in.mech);
    }

    HumanoidInput in;
    in.body = mechCarry * body.transform().localToWorldMatrix();
    if (auto* r = body.GetComponent<MeshRenderer>()) in.material = r->color;
    if (!onMech) {
        in.forward = Param(animator, "Forward");
        in.right = Param(animator, "Right");
        in.speed = Param(animator, "Speed");
    }
    state.runPhase = std::fmod(state.runPhase + dt * HumanoidRig::kStrideRate * in.speed, 64.0f);
    in.runPhase = state.runPhase;
    in.breath = static_cast<float>(std::fmod(realTime, 1000.0));
    in.flinch = Decay(state.sinceHit, kFlinchTime);
    in.seated = onMech;
    WeaponMotion motion = WeaponPose::Motion(kind, state.sinceFire, state.sinceSwap);
    // In the saddle the weapon's lean, twist and drop are left out, as the shot's kick goes to the
    // mech.
    if (!onMech) {
        in.lean = motion.lean;
        in.twist = motion.twist;
        in.drop = motion.drop;
    }
    if (auto* applier = body.GetComponent<SkinApplier>()) {
        // Node positions are taken in the body's own space, because in.body brings them back into
        // the world, hull motion included.
        Transform& b = body.transform();
        if (Transform* head = applier->headNode.get()) {
            in.headNode = b.InverseTransformPoint(head->position());
            in.headParts = Hung(head);
        }
        if (Transform* back = applier->backNode.get()) {
            in.backNode = b.InverseTransformPoint(back->position());
            in.backParts = Hung(back);
        }
    }

    // The held weapon goes with the upper body and the weapon's own move; the hands with it.
    Mat4 inverseBody = glm::inverse(in.body);
    // The upper body's move with the weapon's own move inside it, in body space. `carry` wraps it
    // to work on world positions, which is what the weapon's renderers have.
    Mat4 carryLocal = HumanoidRig::UpperBody(in) * motion.weapon;
    Mat4 carry = in.body * carryLocal * inverseBody;
    bool holding = !onMech && current && current->WeaponVisual() &&
                   current->WeaponVisual()->activeInHierarchy();
    if (holding) {
        // Takes a world point into body space and moves it along with the weapon. It stays in body
        // space, where the rig expects the hands; that way they keep to the grips through recoil
        // and swaps.
        auto local = [&](const Vec3& world) {
            return Apply(carryLocal, Apply(inverseBody, world));
        };
        GameObject* rightGrip = animation ? animation->IKRightHandTarget() : nullptr;
        GameObject* leftGrip = animation ? animation->IKLefttHandTarget() : nullptr;
        // Active hand targets win if there is at least one, and a hand without a target keeps the
        // rig's default. Otherwise the grips come from the weapon kind, as points in the weapon's
        // own space.
        if (animation && animation->IsIKActive() && (rightGrip || leftGrip)) {
            if (rightGrip) in.rightHand = local(rightGrip->transform().position());
            if (leftGrip) in.leftHand = local(leftGrip->transform().position());
        } else {
            WeaponGrips grips = WeaponPose::Grips(kind);
            Transform& held = current->transform();
            if (grips.right) in.rightHand = local(held.TransformPoint(*grips.right));
            if (grips.left) in.leftHand = local(held.TransformPoint(*grips.left));
        }
    }
    std::vector<FigurePart> figure = HumanoidRig::Build(in);
    parts.insert(parts.end(), figure.begin(), figure.end());

    if (inventory)
        for (Weapon* weapon : inventory->Weapons()) {
            GameObject* visual = weapon->WeaponVisual();
            if (!visual || !visual->activeInHierarchy()) continue;
            // Mech guns follow the hull; other weapons follow the upper body.
            Mat4 move = weapon->isMechWeapon ? mechCarry : carry;
            std::vector<DrawItem> items = Carried(*visual, move);
            if (items.empty()) continue;
            // A part's frame may hold rotation and translation only, so the scale is taken out
            // here and stays in the shapes.
            Mat4 frame = shapes::RigidOf(move * weapon->transform().localToWorldMatrix());
            parts.push_back(
                shapes::Framed(weapon->isMechWeapon ? FigurePartId::MechGun : FigurePartId::Weapon,
                               frame, 0.08f, std::move(items)));
        }

    CharacterHealth* health = character.characterHealth.get();
    GameObject* shield = health ? health->shieldVisual.get() : nullptr;
    if (shield && shield->activeInHierarchy()) {
        Color color{0.4f, 0.7f, 1.0f, 0.35f};
        if (auto* r = shield->GetComponent<MeshRenderer>()) color = r->color;
        // Pulses the opacity between 0.7 and 1 times its value about once a second; the default
        // 0.35 swings from 0.245 to 0.35.
        color.a *= 0.85f + 0.15f * static_cast<float>(std::sin(std::fmod(realTime, 1000.0) * 6.0));
        // The length of the body's x axis is its scale, so the ball grows with the character. The
        // negated test also catches NaN and falls back to 1.
        float grow = math::Magnitude(Vec3(in.body[0]));
        if (!(grow > 1e-6f)) grow = 1.0f;
        // On the mech the centre comes from the mech's plain transform, so the ball does not sway
        // with the hull.
        Vec3 centre = onMech ? Apply(mech->transform().localToWorldMatrix(), {0.0f, 1.6f, 0.0f})
                             : Apply(in.body, {0.0f, 1.05f, 0.0f});
        DrawItem ball = shapes::Solid(PrimitiveKind::Sphere, vec3::zero,
                                      Vec3((onMech ? kMechShieldSize : kShieldSize) * grow), color);
        ball.emissive = true;
        ball.castsShadow = false;
        FigurePart part;
        part.id = FigurePartId::Shield;
        part.frame = shapes::Rigid(centre);
        part.radius = 1.0f;
        part.shapes.push_back(ball);
        parts.push_back(std::move(part));
    }
    // Mark picks the ring size and Flash the gun from this value, so both need Pose to have run
    // this frame.
    state.view.onMech = onMech;
    state.view.runPhase = state.runPhase;
    return parts;
}

}  // namespace quillet::render
