/*
 * Checks the figures drawn for characters, from the run cycle and skins to weapons, rag dolls, the
 * mech and the team rings. Two clocks run apart: stepping the world moves the game on, while Frame
 * moves the drawing time and collects a fresh draw list from the machine's present state. A test
 * changes the game through a character's components, draws, and then reads either the list or the
 * posed parts of one figure. The figures keep state between frames, such as run phase, kicks and
 * rag dolls, so the order and length of the frames matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/animation/Animator.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/MeshRenderer.h"
#include "game/character/CharacterAnimation.h"
#include "game/character/CharacterInstantiationData.h"
#include "game/character/CharacterInventory.h"
#include "game/character/CharacterState.h"
#include "game/combat/Weapon.h"
#include "game/match/TimeController.h"
#include "render/Materials.h"
#include "render/character/CharacterFigures.h"
#include "render/character/HumanoidRig.h"
#include "render/character/WeaponPose.h"
#include "support/MatchShell.h"
#include "support/TestWorld.h"

namespace quillet::render {
namespace {

using Part = FigurePartId;

/// One phone in a room of its own, with a floor, and the figures drawn from it at a real time
/// the test moves on by itself (the machine is stepped only when a test says so).
class FiguresTest : public ::testing::Test {
protected:
    // The order matters: a connection comes before a room can be made, and Spawn instantiates
    // through that room. The ASSERTs stop the setup at the first stage that isn't reached.
    void SetUp() override {
        test::TestWorld::Options o;
        o.machines = 1;
        o.frameTime = 1.0 / 50.0;
        o.setup = [](Machine& m, int) {
            test::AddMatchShell(m, GameplayModeType::F4A_DEATHMATCH, {"Ajax#6305", "Blitz#3471"});
            // The box is 1 high with its centre at -0.5, so the floor's upper face lies at y = 0,
            // where characters are spawned.
            GameObject& floor = m.CreateObject("Floor");
            floor.transform().setPosition({0, -0.5f, 0});
            floor.AddComponent<BoxCollider>().size = {100, 1, 100};
        };
        world_ = std::make_unique<test::TestWorld>(o);
        world_->Connect(0, "player0");
        ASSERT_TRUE(world_->StepUntil([&] { return world_->room(0).isConnected(); }, 5));
        world_->room(0).CreateRoom(CreateRoomOptions{});
        ASSERT_TRUE(world_->StepUntil([&] { return world_->room(0).inRoom(); }, 5));
        // Set by hand, so that a test starts in the fighting phase without playing through what
        // comes before it.
        TimeController::Instance(machine())->timerMode = TimerModeType::FIGHTING;
    }

    Machine& machine() { return world_->machine(0); }

    // An empty skin leaves the skin entry out of the data altogether. Tests with more than one
    // character in the room pass different ids and positions.
    CharacterState& Spawn(const std::string& skin = "", Vec3 at = {0, 0, 0}, int id = 0) {
        CharacterInstantiationData data;
        data.characterID = id;
        if (!skin.empty()) data.skin["skinName"] = skin;
        GameObject* o = world_->room(0).Instantiate("Character", at, kIdentity, 0, data.ToValues());
        EXPECT_NE(o, nullptr);
        // Past the spawn shield.
        world_->StepSeconds(1.2);
        return *o->GetComponent<CharacterState>();
    }

    /// One drawn frame `dt` seconds of real time after the last.
    const DrawList& Frame(double dt = 1.0 / 60.0) {
        // The same list is cleared and filled again each time, so a reference or an item pointer
        // from one frame shows other contents after the next. Tests that need old values copy them
        // first.
        now_ += dt;
        list_.Clear();
        figures_.Collect(machine(), now_, list_);
        ExpectFinite(list_);
        return list_;
    }

    const CharacterFigures::FigureView& View(const CharacterState& c) {
        // A missing figure fails the test but still yields an empty view, so the caller can go on
        // reading without a null pointer. The view belongs to the figures and changes with the
        // next Frame.
        const CharacterFigures::FigureView* v = figures_.Figure(c.gameObject().id());
        EXPECT_NE(v, nullptr);
        static const CharacterFigures::FigureView none;
        return v ? *v : none;
    }

    /// The lower end of a leg below the knee (its capsule runs from the ankle up).
    Vec3 Ankle(const CharacterState& c, Part id) {
        const FigurePart* p = View(c).Part(id);
        // Without the part the result is NaN, which makes a direct less-than or greater-than check
        // on it fail.
        if (!p || p->shapes.empty()) return Vec3(std::numeric_limits<float>::quiet_NaN());
        // The capsule reaches from -1 to 1 along its own y, so the vertical scale in model[1][1]
        // is half its length. The ankle is that far down from the middle, carried into the world
        // by the part's frame.
        float half = p->shapes[0].model[1][1];
        return Vec3(p->frame * Vec4(0.0f, -half, 0.0f, 1.0f));
    }
    Vec3 At(const CharacterState& c, Part id) {
        const FigurePart* p = View(c).Part(id);
        EXPECT_NE(p, nullptr) << static_cast<int>(id);
        return p ? p->position() : Vec3(std::numeric_limits<float>::quiet_NaN());
    }

    static void ExpectFinite(const DrawList& list) {
        for (const DrawItem& item : list.items) {
            // An ASSERT leaves just this helper. The failure is recorded, and the test that called
            // Frame runs on.
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) ASSERT_TRUE(std::isfinite(item.model[c][r]));
            ASSERT_TRUE(std::isfinite(item.color.r) && std::isfinite(item.color.g) &&
                        std::isfinite(item.color.b) && std::isfinite(item.color.a));
        }
    }

    struct Size {
        float height, across;  // across: from side to side (x)
    };
    /// How tall and how wide everything drawn is.
    static Size Extent(const DrawList& list) {
        // Takes the eight corners of each item's box through its model matrix. A capsule spans -1
        // to 1 along y and the other shapes -0.5 to 0.5. Round shapes are measured by their box,
        // so a tilted one may count as slightly larger than it looks.
        Vec3 lo(1e9f), hi(-1e9f);
        for (const DrawItem& item : list.items) {
            float along = item.primitive == PrimitiveKind::Capsule ? 1.0f : 0.5f;
            for (float x : {-0.5f, 0.5f})
                for (float y : {-along, along})
                    for (float z : {-0.5f, 0.5f}) {
                        Vec3 p(item.model * Vec4(x, y, z, 1.0f));
                        lo = glm::min(lo, p);
                        hi = glm::max(hi, p);
                    }
        }
        return {hi.y - lo.y, hi.x - lo.x};
    }

    static void SetLocomotion(CharacterState& c, float forward, float right, float speed) {
        // Writes the animator's parameters directly, so a test can pick a pace without moving the
        // character. The run test then draws without stepping the machine, and these values stay
        // in force.
        Animator& a = *c.characterAnimation->characterAnimator;
        a.SetFloat("Forward", forward);
        a.SetFloat("Right", right);
        a.SetFloat("Speed", speed);
    }

    std::unique_ptr<test::TestWorld> world_;
    CharacterFigures figures_;
    DrawList list_;
    double now_ = 100.0;
};

TEST_F(FiguresTest, RunCycleSwingsTheLegsAtTheRateOfSpeed) {
    CharacterState& c = Spawn();
    struct Case {
        float speed;
    };
    for (Case k : {Case{0.0f}, Case{0.5f}, Case{1.0f}}) {
        SCOPED_TRACE(k.speed);
        SetLocomotion(c, k.speed, 0.0f, k.speed);
        Frame();
        // Taken after one frame at the new speed. The 60 frames that follow make exactly one
        // second, so the gain in phase can be compared with the rate per second.
        float startPhase = View(c).runPhase;
        // Feet along the body's forward axis (the character faces +z), over a second.
        float lowLeft = 1e9f, highLeft = -1e9f;
        float apart = 0.0f;
        // How far each knee bends (the angle between thigh and lower leg) while its leg swings
        // forward and while it carries.
        float swingBend = 0.0f, stanceBend = 0.0f;
        float lastLeft = 0.0f;
        for (int i = 0; i < 60; ++i) {
            Frame();
            float z = c.transform().position().z;
            // The legs swing against each other: the feet, one ahead while the other is behind.
            float left = Ankle(c, Part::LeftLeg).z - z, right = Ankle(c, Part::RightLeg).z - z;
            lowLeft = std::min(lowLeft, left);
            highLeft = std::max(highLeft, left);
            apart = std::max(apart, std::abs(left - right));
            // Near the middle of the stride both feet are close to the body and their signs say
            // little, so the check waits until the left foot is 5 cm away.
            if (std::abs(left) > 0.05f) {
                EXPECT_LT(left * right, 0.0f);
            }
            const FigurePart* thigh = View(c).Part(Part::LeftThigh);
            const FigurePart* shin = View(c).Part(Part::LeftLeg);
            ASSERT_TRUE(thigh && shin);
            // The y axis of each part's frame runs along the limb, so the angle between the two
            // axes is the bend of the knee. The clamp is needed because rounding can push the
            // product just past 1, where acos gives NaN.
            float bend = std::acos(std::clamp(glm::dot(math::Normalized(Vec3(thigh->frame[1])),
                                                       math::Normalized(Vec3(shin->frame[1]))),
                                              -1.0f, 1.0f));
            // Forward or backward is told from the foot's movement since the last frame. Moves
            // under a millimetre count as neither, which leaves out the turning points, and the
            // first frame has nothing to compare with.
            if (i > 0 && left > lastLeft + 1e-3f) swingBend = std::max(swingBend, bend);
            if (i > 0 && left < lastLeft - 1e-3f) stanceBend = std::max(stanceBend, bend);
            lastLeft = left;
        }
        if (k.speed > 0.0f) {
            EXPECT_GT(swingBend, stanceBend + 0.4f * k.speed) << "the knee bends as it swings";
        } else {
            EXPECT_LT(swingBend + stanceBend, 1e-3f) << "standing, the legs are straight";
        }
        float advanced = View(c).runPhase - startPhase;
        // Over one second the phase must grow by the stride rate times the speed, so half speed
        // gives half the rate. The plain difference relies on runPhase growing on without being
        // wrapped back.
        EXPECT_NEAR(advanced, HumanoidRig::kStrideRate * k.speed, 0.05f);
        if (k.speed == 0.0f) {
            EXPECT_LT(highLeft - lowLeft, 1e-4f);
        } else {
            EXPECT_GT(highLeft - lowLeft, 0.2f * k.speed);
            EXPECT_GT(apart, 0.2f * k.speed);
        }
    }

    // Running sideways swings the legs sideways.
    SetLocomotion(c, 0.0f, 1.0f, 1.0f);
    float sideways = 0.0f;
    // Forty frames are two thirds of a second. Here the distance between the legs is measured
    // along x, since the character still faces +z while it runs to the side.
    for (int i = 0; i < 40; ++i) {
        Frame();
        sideways = std::max(sideways, std::abs(At(c, Part::LeftLeg).x - At(c, Part::RightLeg).x));
    }
    EXPECT_GT(sideways, 0.6f);
}

TEST_F(FiguresTest, ActuallyMovingCharacterRuns) {
    CharacterState& c = Spawn();
    Frame();
    float before = View(c).runPhase;
    // Carried forward at its full speed, as replication moves a remote copy.
    Transform& t = c.transform();
    for (int i = 0; i < 25; ++i) {
        // 6/50 of a metre in each step of 1/50 s is 6 m/s. No locomotion parameter is set by the
        // test, so the running has to follow from the movement itself.
        t.setPosition(t.position() + Vec3(0, 0, 6.0f / 50.0f));
        world_->Step();
        Frame(1.0 / 50.0);
    }
    // The 25 frames last half a second, which at full speed would add half the stride rate. The
    // test asks for half of that, so the run may take a moment to build up.
    EXPECT_GT(View(c).runPhase - before, 0.5f * HumanoidRig::kStrideRate * 0.5f);
}

TEST_F(FiguresTest, SkinColourDressesTheTorsoAndItsPartsArePosedWithTheHead) {
    struct Case {
        const char* skin;
        Color material;
        Color headPart;
    };
    const Case cases[] = {
        {"skin_003_01",
         {0x27 / 255.f, 0xAE / 255.f, 0x60 / 255.f, 1},
         {0x6E / 255.f, 0x6E / 255.f, 0x78 / 255.f, 1}},
        {"skin_004_01",
         {0x8E / 255.f, 0x44 / 255.f, 0xAD / 255.f, 1},
         {0xE0 / 255.f, 0xB4 / 255.f, 0x3C / 255.f, 1}},
    };
    float x = 0.0f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.skin);
        // The x position also gives the id: 0 becomes 1 and 4 becomes 2. The first character stays
        // in the room during the second pass, so the torso and head are looked up by character and
        // not in the shared list.
        CharacterState& c = Spawn(k.skin, {x, 0, 0}, static_cast<int>(x / 4.0f) + 1);
        x += 4.0f;
        const DrawList& list = Frame();
        // Compares to within a thousandth, finer than one step of an 8-bit colour (about 0.004),
        // and leaves alpha out.
        auto same = [](Color a, Color b) {
            return std::abs(a.r - b.r) < 1e-3f && std::abs(a.g - b.g) < 1e-3f &&
                   std::abs(a.b - b.b) < 1e-3f;
        };
        const FigurePart* torso = View(c).Part(Part::Torso);
        ASSERT_NE(torso, nullptr);
        ASSERT_FALSE(torso->shapes.empty());
        EXPECT_TRUE(same(torso->shapes.front().color, k.material));
        EXPECT_TRUE(std::any_of(list.items.begin(), list.items.end(),
                                [&](const DrawItem& i) { return same(i.color, k.material); }));

        // The head part the applier hung is drawn by the figure, in the head's part, and the
        // renderer leaves its own copy alone.
        const FigurePart* head = View(c).Part(Part::Head);
        ASSERT_NE(head, nullptr);
        EXPECT_TRUE(std::any_of(head->shapes.begin(), head->shapes.end(),
                                [&](const DrawItem& i) { return same(i.color, k.headPart); }));
        Transform* node = c.bodyNode->transform().Find("Head");
        ASSERT_NE(node, nullptr);
        auto hung = node->gameObject().GetComponentsInChildren<MeshRenderer>();
        ASSERT_FALSE(hung.empty());
        // The handled set tells the renderer which mesh renderers a figure has already taken care
        // of. If one were missing from it, that piece would be drawn twice, once posed and once
        // where the game object stands.
        for (MeshRenderer* r : hung) EXPECT_TRUE(list.handled.count(r));
        for (MeshRenderer* r : c.bodyNode->GetComponents<MeshRenderer>())
            EXPECT_TRUE(list.handled.count(r));
    }
}

TEST_F(FiguresTest, ShotKicksTheWeaponAndHitFlinchesTheHeadThenBothSettle) {
    CharacterState& c = Spawn("skin_001_01");
    struct Case {
        const char* trigger;
        Part part;
    };
    for (Case k : {Case{"Fire", Part::Weapon}, Case{"Hit", Part::Head}}) {
        SCOPED_TRACE(k.trigger);
        // A long frame first, so that the breathing pose is measured with nothing left over from
        // the case before.
        Frame(1.0);
        Vec3 rest = At(c, k.part);
        c.characterAnimation->SetTrigger(k.trigger);
        // The machine isn't stepped in between, so the figures have to notice the trigger at the
        // next draw. A kick is short, hence the look after just 0.03 s.
        Frame(0.03);
        EXPECT_GT(math::Distance(At(c, k.part), rest), 0.04f);
        // Moved backwards, against the facing (+z).
        EXPECT_LT(At(c, k.part).z, rest.z);
        Frame(1.0);
        // Breathing alone moves it a little.
        EXPECT_LT(math::Distance(At(c, k.part), rest), 0.03f);
    }
}

/// Where a forearm part drew its hand, in world space.
Vec3 HandOf(const FigurePart& forearm) {
    // Relies on the hand being the last shape of the forearm. Column 3 of its model matrix is its
    // place within the part, which the part's frame carries into the world.
    return Vec3(forearm.frame * forearm.shapes.back().model[3]);
}

/// The middle of what a part draws, in world space.
Vec3 CentreOf(const FigurePart& part) {
    Vec3 sum(0.0f);
    for (const DrawItem& s : part.shapes) sum += Vec3(part.frame * s.model[3]);
    // A plain mean of where the shapes sit, without weighing their size. The divisor is at least
    // 1, so a part with no shapes gives the origin.
    return sum / static_cast<float>(std::max<size_t>(part.shapes.size(), 1));
}

TEST_F(FiguresTest, EachWeaponKindIsHeldInTheHandsAndComesUpOnASwap) {
    CharacterState& c = Spawn("skin_008_01");
    struct Case {
        const char* item;  // "" keeps the rifle the character starts with
        const char* animation;
        bool twoHanded;
    };
    const Case cases[] = {{"", "Rifle", true},
                          {"PDW_Blade", "Melee", false},
                          {"PDW_Missile", "Launcher", true},
                          {"PDW_Lightning", "Staff", false},
                          {"PDW_Grenade", "Throw", false},
                          {"PDW_Mine", "Plant", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.animation);
        if (*k.item) {
            c.characterInventory->AddAmmo(k.item);
            // Drawn every frame: the frame the new weapon shows is the start of its swap.
            float lowest = 1e9f;
            for (int i = 0; i < 100; ++i) {
                world_->Step();
                Frame(1.0 / 50.0);
                Weapon* w = c.characterInventory->CurrentWeapon();
                if (w && w->AnimationName() == k.animation) {
                    // Measured in the first frame that shows the new weapon, when the swap has
                    // just begun and the weapon is held low. A second later it must be at least 10
                    // cm higher.
                    lowest = CentreOf(*View(c).Part(Part::Weapon)).y;
                    break;
                }
            }
            Frame(1.0);
            EXPECT_GT(CentreOf(*View(c).Part(Part::Weapon)).y, lowest + 0.1f);
        }
        // Lets the pose settle. For the starting rifle, which skips the swap above, this is the
        // first frame drawn.
        Frame(1.0);
        Weapon* weapon = c.characterInventory->CurrentWeapon();
        ASSERT_NE(weapon, nullptr);
        ASSERT_EQ(weapon->AnimationName(), k.animation);
        const FigurePart* held = View(c).Part(Part::Weapon);
        ASSERT_NE(held, nullptr);
        // Exactly one weapon is drawn, and it is the current one.
        int drawn = 0;
        for (const FigurePart& p : View(c).parts) drawn += p.id == Part::Weapon;
        EXPECT_EQ(drawn, 1);

        WeaponGrips grips = WeaponPose::Grips(WeaponKindOf(k.animation));
        Transform& t = weapon->transform();
        // A weapon with grip objects of its own overrides the standard grips of its kind. Their
        // world positions are turned into the weapon's own space, because the figure draws the
        // weapon in its hands and not where the game object is.
        if (weapon->isIKWeapon) {
            grips.right =
                t.InverseTransformPoint(weapon->FirstWeaponVisualRightGrip->transform().position());
            grips.left =
                t.InverseTransformPoint(weapon->FirstWeaponVisualLeftGrip->transform().position());
        }
        ASSERT_TRUE(grips.right.has_value());
        Vec3 right = HandOf(*View(c).Part(Part::RightForearm));
        Vec3 left = HandOf(*View(c).Part(Part::LeftForearm));
        // The grip is carried through the frame of the drawn weapon, so this compares hand and
        // weapon as they appear on screen, to within a centimetre.
        EXPECT_LT(math::Distance(right, Vec3(held->frame * Vec4(*grips.right, 1))), 0.01f);
        if (k.twoHanded) {
            ASSERT_TRUE(grips.left.has_value());
            EXPECT_LT(math::Distance(left, Vec3(held->frame * Vec4(*grips.left, 1))), 0.01f);
        } else {
            // The free hand hangs at the side, below the shoulder.
            EXPECT_LT(left.y, c.transform().position().y + HumanoidRig::kShoulderHeight - 0.45f);
        }
    }
}

TEST_F(FiguresTest, DyingFallsApartDeadDrawsNothingAndTheMachineIsLeftAlone) {
    CharacterState& c = Spawn("skin_002_01");
    SetLocomotion(c, 1.0f, 0.0f, 1.0f);
    Frame();
    // A copy, since the view is rebuilt by the frames that follow and the standing pose is needed
    // for comparison.
    std::vector<FigurePart> standing = View(c).parts;
    ASSERT_GE(standing.size(), 9u);

    c.ChangeState(CharacterStateType::DYING);
    ASSERT_EQ(c.currentState, CharacterStateType::DYING);
    Vec3 root = c.transform().position();
    Frame();
    EXPECT_TRUE(View(c).ragdoll);
    for (int i = 0; i < 90; ++i) Frame();
    const auto& fallen = View(c).parts;
    ASSERT_EQ(fallen.size(), standing.size());
    // Pairs the parts by index, so a fallen figure must list them in the same order as a standing
    // one. Every part has to end lower than it stood, yet not below the character's feet.
    for (size_t i = 0; i < fallen.size(); ++i) {
        SCOPED_TRACE(static_cast<int>(fallen[i].id));
        EXPECT_LT(fallen[i].position().y, standing[i].position().y - 0.05f);
        EXPECT_GE(fallen[i].position().y, root.y);
    }
    // The knockback throws the upper body backwards, away from the facing.
    EXPECT_LT(View(c).Part(Part::Torso)->position().z, root.z);
    // The fall belongs to the drawing alone. The game object must be exactly where it was, or
    // looking at a match would change it.
    EXPECT_EQ(c.transform().position(), root);
    // Resting: a long stall changes nothing more.
    Vec3 head = At(c, Part::Head);
    // Five seconds arrive in a single frame, as after a stall. The resting body may shift a little
    // but must not be flung away or pushed through the floor.
    Frame(5.0);
    Frame(1.0);
    EXPECT_LT(math::Distance(At(c, Part::Head), head), 0.5f);
    EXPECT_GE(At(c, Part::Head).y, root.y);

    c.ChangeState(CharacterStateType::DEAD);
    const DrawList& dead = Frame();
    EXPECT_TRUE(dead.items.empty());
    EXPECT_TRUE(View(c).parts.empty());
    // Even with nothing drawn the body's renderer must count as handled, or the renderer would
    // show the plain mesh of a dead character.
    EXPECT_TRUE(dead.handled.count(c.bodyNode->GetComponent<MeshRenderer>()));

    // Alive again: standing, not the old rag doll.
    c.ChangeState(CharacterStateType::ALIVE);
    Frame();
    EXPECT_FALSE(View(c).ragdoll);
    EXPECT_GT(At(c, Part::Head).y, root.y + 1.5f);
}

TEST_F(FiguresTest, MechIsBiggerAndCarriesItsGuns) {
    CharacterState& c = Spawn("skin_005_01");
    // The size is worked out at once and kept by value, because the next Frame fills the same list
    // again.
    Size onFoot = Extent(Frame());
    EXPECT_FALSE(View(c).onMech);

    c.characterInventory->AddAmmo("PDW_Mech");
    // The change to the mech comes with the game's own steps after the pickup, so the test waits
    // for the state before it draws.
    ASSERT_TRUE(
        world_->StepUntil([&] { return c.currentState == CharacterStateType::ON_MECH; }, 2));
    world_->Step(2);
    const DrawList& list = Frame();
    Size riding = Extent(list);
    EXPECT_TRUE(View(c).onMech);
    // The factors are set against the same character on foot, so the check doesn't depend on the
    // absolute size of either figure.
    EXPECT_GT(riding.height, onFoot.height * 1.4f);
    EXPECT_GT(riding.across, onFoot.across * 1.5f);
    int guns = 0;
    for (const FigurePart& p : View(c).parts) guns += p.id == Part::MechGun;
    EXPECT_EQ(guns, 2);
    EXPECT_NE(View(c).Part(Part::MechHull), nullptr);
    EXPECT_TRUE(list.handled.count(c.mechVisual->GetComponent<MeshRenderer>()));
    // The rider sits above the hull.
    EXPECT_GT(At(c, Part::Head).y, View(c).Part(Part::MechHull)->position().y + 0.8f);
}

TEST_F(FiguresTest, BadNumbersDrawNothingBadAndGoneCharactersAreForgotten) {
    CharacterState& a = Spawn("skin_006_01", {0, 0, 0}, 0);
    CharacterState& b = Spawn("skin_007_01", {3, 0, 0}, 1);
    // Not a number, a huge value and infinity all go into the run cycle, and the other character
    // is scaled to nothing, which leaves a transform that can't be inverted. Such input may spoil
    // the look of a figure but must not put a single non-finite number into the list.
    SetLocomotion(a, std::numeric_limits<float>::quiet_NaN(), 1e30f,
                  std::numeric_limits<float>::infinity());
    b.transform().setLocalScale(Vec3(0.0f));
    for (int i = 0; i < 5; ++i) Frame();  // Frame checks every item is finite
    Frame(std::numeric_limits<double>::quiet_NaN());
    Frame(-3.0);
    // Bad input doesn't make a figure disappear; both are still kept.
    EXPECT_EQ(figures_.figureCount(), 2u);

    machine().Destroy(b.gameObject());
    world_->Step();
    Frame();
    // Nobody tells the figures about the destroyed character. They have to drop its state by
    // themselves when they next collect.
    EXPECT_EQ(figures_.figureCount(), 1u);
}

TEST_F(FiguresTest, TeamRingsTellTheOwnCharacterFromEnemiesAndAShotShowsTheShootingMark) {
    CharacterState& own = Spawn("skin_001_01", {0, 0, 0}, 0);
    CharacterState& bot = Spawn("skin_002_01", {6, 0, 0}, 1);
    auto ringsOf = [](const DrawList& list) {
        std::vector<const DrawItem*> rings;
        // The first component of an item's material holds its kind as a float, so rings can be
        // picked out without knowing their shape. The pointers lead into the frame's list and are
        // good until the next Frame.
        for (const DrawItem& item : list.items)
            if (item.material.x == static_cast<float>(MaterialKind::Ring)) rings.push_back(&item);
        return rings;
    };
    auto near = [](const DrawItem& item, Vec3 at) {
        // Multiplying by (1, 0, 1) drops the height, so a ring slightly above the floor still
        // matches its character.
        return math::Distance(Vec3(item.model[3]) * Vec3(1, 0, 1), at) < 0.2f;
    };
    const DrawList& list = Frame(1.0);
    auto rings = ringsOf(list);
    ASSERT_EQ(rings.size(), 2u);
    // The order in which the two figures are drawn isn't promised, so the rings are told apart by
    // where they lie.
    const DrawItem* mine = near(*rings[0], {0, 0, 0}) ? rings[0] : rings[1];
    const DrawItem* theirs = mine == rings[0] ? rings[1] : rings[0];
    ASSERT_TRUE(near(*theirs, {6, 0, 0}));
    // Own: the bright ally blue; in a free-for-all everyone else is an enemy, in red.
    EXPECT_GT(mine->color.b, mine->color.r);
    EXPECT_GT(theirs->color.r, theirs->color.b);
    EXPECT_TRUE(mine->emissive && !mine->castsShadow);
    // The figures carry a rim in their ring's colour.
    int ownRims = 0, enemyRims = 0;
    for (const DrawItem& item : list.items) {
        if (item.rim.a <= 0.0f) continue;
        // Blue above red counts as the own side and red above blue as the enemy. More than five of
        // each shows that the rim covers the figure's parts and not just one of them.
        ownRims += item.rim.b > item.rim.r;
        enemyRims += item.rim.r > item.rim.b;
    }
    EXPECT_GT(ownRims, 5);
    EXPECT_GT(enemyRims, 5);

    // Both shoot: only the ally (here the own character) shows the mark, and it fades.
    auto marks = [&](const DrawList& l) {
        int n = 0;
        // The mark is recognised by how it is drawn: a glowing box without a shadow, less than 5
        // cm high. The check for zero just before the shots shows that nothing else in the scene
        // fits this.
        for (const DrawItem& item : l.items)
            n += item.primitive == PrimitiveKind::Box && item.emissive && !item.castsShadow &&
                 item.model[1][1] < 0.05f;
        return n;
    };
    EXPECT_EQ(marks(Frame(0.02)), 0);
    own.characterAnimation->SetTrigger("Fire");
    bot.characterAnimation->SetTrigger("Fire");
    world_->Step();  // the guide marks take the frame's shots
    // The list held from the start of the test now shows this frame too, so the ring pointers
    // taken earlier aren't used after this point.
    const DrawList& shot = Frame(0.02);
    EXPECT_EQ(marks(shot), 1);
    EXPECT_FALSE(shot.lights.empty()) << "a muzzle flash lights what is near";
    Frame(1.0);
    Frame(1.0);                // a frame's step is capped at a quarter of a second
    world_->StepSeconds(0.7);  // the guide's shooting mark is gone
    EXPECT_EQ(marks(Frame(1.0)), 0);
    // The flash of the shots has to be gone as well; a light left over would go on brightening the
    // ground around the weapon.
    EXPECT_TRUE(Frame(0.02).lights.empty());
}

}  // namespace
}  // namespace quillet::render
