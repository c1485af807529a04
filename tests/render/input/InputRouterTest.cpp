#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <tuple>

#include "BuildPaths.h"
#include "engine/EngineComponents.h"
#include "engine/Machine.h"
#include "engine/camera/Camera.h"
#include "game/character/CharacterInstantiationData.h"
#include "game/character/CharacterState.h"
#include "imgui.h"
#include "render/input/InputRouter.h"
#include "services/room/RoomComponents.h"
#include "support/TestWorld.h"

namespace quillet::render {
namespace {

// Events as SDL would deliver them, built by hand: no window is needed.
SDL_Event Key(SDL_Scancode sc, SDL_Keycode sym, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event MouseMotion(float x, float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<int>(std::lround(x));
    e.motion.y = static_cast<int>(std::lround(y));
    return e;
}

SDL_Event MouseButton(float x, float y, bool down, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = static_cast<int>(std::lround(x));
    e.button.y = static_cast<int>(std::lround(y));
    return e;
}

/// A finger at a point of the 1280×720 screen.
SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x / 1280.0f;
    e.tfinger.y = y / 720.0f;
    return e;
}

SDL_Event PadAxis(SDL_JoystickID pad, SDL_GameControllerAxis axis, float value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = pad;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = static_cast<Sint16>(std::lround(value * 32767.0f));
    return e;
}

SDL_Event PadButton(SDL_JoystickID pad, SDL_GameControllerButton button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = pad;
    e.cbutton.button = static_cast<Uint8>(button);
    return e;
}

SDL_Event PadRemoved(SDL_JoystickID pad) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERDEVICEREMOVED;
    e.cdevice.which = pad;
    return e;
}

struct Controls {
    Machine machine;
    InputRouter router;
    Input& input = machine.input();

    /// The frame's events, then the router's write, as the window's loop does.
    void Frame(std::initializer_list<SDL_Event> events) {
        for (const SDL_Event& e : events) router.HandleEvent(e);
        router.Apply(machine);
    }
    Vec2 Move() const {
        return {input.GetAxis(Input::kHorizontal), input.GetAxis(Input::kVertical)};
    }
    Vec2 Aim() const {
        return {input.GetAxis(Input::kAimHorizontal), input.GetAxis(Input::kAimVertical)};
    }
    bool Fire() const { return input.GetButton(Input::kFire); }
};

void ExpectNear(const Vec2& got, const Vec2& want, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
}

TEST(InputRouterTest, MovementKeysSetTheAxesAndTheirReleaseClearsThem) {
    const float d = std::sqrt(0.5f);
    struct Case {
        std::vector<SDL_Scancode> keys;
        Vec2 move;
    };
    const Case cases[] = {
        {{SDL_SCANCODE_W}, {0, 1}},
        {{SDL_SCANCODE_S}, {0, -1}},
        {{SDL_SCANCODE_A}, {-1, 0}},
        {{SDL_SCANCODE_RIGHT}, {1, 0}},
        {{SDL_SCANCODE_UP, SDL_SCANCODE_LEFT}, {-d, d}},  // a diagonal is no faster
        {{SDL_SCANCODE_W, SDL_SCANCODE_D}, {d, d}},
        {{SDL_SCANCODE_W, SDL_SCANCODE_S}, {0, 0}},   // opposite keys cancel
        {{SDL_SCANCODE_W, SDL_SCANCODE_UP}, {0, 1}},  // two keys for one way: still 1
    };
    for (const Case& c : cases) {
        Controls t;
        for (SDL_Scancode sc : c.keys) t.router.HandleEvent(Key(sc, SDLK_UNKNOWN, true));
        t.router.Apply(t.machine);
        SCOPED_TRACE(testing::Message() << c.keys.size() << " keys, first " << c.keys[0]);
        ExpectNear(t.Move(), c.move);
        for (SDL_Scancode sc : c.keys) t.router.HandleEvent(Key(sc, SDLK_UNKNOWN, false));
        t.router.Apply(t.machine);
        ExpectNear(t.Move(), {0, 0});
    }
}

TEST(InputRouterTest, LeavesTheInputAloneOnceEverythingIsLetGo) {
    Controls t;
    // Nothing touched yet: what the autoplay driver wrote stays.
    t.input.SetAxis(Input::kHorizontal, 0.3f);
    t.input.SetAxis(Input::kAimVertical, -0.4f);
    t.input.SetButton(Input::kFire, true);
    t.Frame({});
    EXPECT_FLOAT_EQ(t.input.GetAxis(Input::kHorizontal), 0.3f);
    EXPECT_FLOAT_EQ(t.input.GetAxis(Input::kAimVertical), -0.4f);
    EXPECT_TRUE(t.Fire());

    // A key pressed and let go writes its axes, then zero once, then nothing.
    t.Frame({Key(SDL_SCANCODE_D, SDLK_d, true)});
    ExpectNear(t.Move(), {1, 0});
    t.Frame({Key(SDL_SCANCODE_D, SDLK_d, false)});
    ExpectNear(t.Move(), {0, 0});
    t.input.SetAxis(Input::kHorizontal, -0.7f);
    t.Frame({});
    EXPECT_FLOAT_EQ(t.input.GetAxis(Input::kHorizontal), -0.7f);
}

TEST(InputRouterTest, WhileTheComputerPlaysTheHeroOnlyKeysGetThrough) {
    Machine machine;
    ControlSettings settings;
    settings.steerHero = false;
    InputRouter router(settings);
    machine.input().SetAxis(Input::kAimHorizontal, 0.5f);  // the autoplay driver's aim
    for (const SDL_Event& e :
         {Key(SDL_SCANCODE_D, SDLK_d, true), MouseMotion(640, 360), MouseButton(640, 360, true)})
        router.HandleEvent(e);
    router.Apply(machine);
    EXPECT_FLOAT_EQ(machine.input().GetAxis(Input::kHorizontal), 0.0f);
    EXPECT_FLOAT_EQ(machine.input().GetAxis(Input::kAimHorizontal), 0.5f);
    EXPECT_FALSE(machine.input().GetButton(Input::kFire));
    EXPECT_TRUE(machine.input().GetKey("d"));
}

TEST(InputRouterTest, AFloodOfPointerMovesBetweenFramesKeepsTheKeys) {
    Controls t;
    t.router.HandleEvent(Key(SDL_SCANCODE_D, SDLK_d, true));
    for (int i = 0; i < 100000; ++i) t.router.HandleEvent(MouseMotion(i % 1280, 10));
    t.router.HandleEvent(Key(SDL_SCANCODE_W, SDLK_w, true));
    t.router.Apply(t.machine);
    ExpectNear(t.Move(), {std::sqrt(0.5f), std::sqrt(0.5f)});
}

TEST(InputRouterTest, NamedKeysAndTheBackKey) {
    Controls t;
    t.Frame({Key(SDL_SCANCODE_Q, SDLK_a, true)});  // the key that says "a" on this layout
    EXPECT_TRUE(t.input.GetKeyDown("a"));
    EXPECT_TRUE(t.input.GetKey("a"));
    ExpectNear(t.Move(), {0, 0});  // not the key in the place of A: it does not move
    t.input.EndFrame();
    t.Frame({Key(SDL_SCANCODE_Q, SDLK_a, true, /*repeat=*/true)});
    EXPECT_FALSE(t.input.GetKeyDown("a"));  // auto-repeat is no new press
    t.Frame({Key(SDL_SCANCODE_Q, SDLK_a, false)});
    EXPECT_FALSE(t.input.GetKey("a"));
    t.input.EndFrame();

    // Down and up inside one frame still counts as a press of that frame.
    t.Frame(
        {Key(SDL_SCANCODE_SPACE, SDLK_SPACE, true), Key(SDL_SCANCODE_SPACE, SDLK_SPACE, false)});
    EXPECT_TRUE(t.input.GetKeyDown("space"));
    EXPECT_FALSE(t.input.GetKey("space"));
    t.input.EndFrame();

    for (auto [sc, sym, name] :
         {std::tuple{SDL_SCANCODE_TAB, SDLK_TAB, "tab"}, std::tuple{SDL_SCANCODE_7, SDLK_7, "7"},
          std::tuple{SDL_SCANCODE_D, SDLK_d, "d"}}) {
        t.Frame({Key(sc, sym, true)});
        EXPECT_TRUE(t.input.GetKeyDown(name)) << name;
        t.Frame({Key(sc, sym, false)});
        t.input.EndFrame();
    }

    EXPECT_FALSE(t.input.backPressed());
    t.Frame({Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true)});
    EXPECT_TRUE(t.input.backPressed());
    EXPECT_TRUE(t.input.GetKeyDown("escape"));
    t.input.EndFrame();
    t.Frame({Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false)});
    EXPECT_FALSE(t.input.backPressed());

    // Losing focus lets go of every held key (its release will never come).
    t.Frame({Key(SDL_SCANCODE_W, SDLK_w, true)});
    ASSERT_TRUE(t.input.GetKey("w"));
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    EXPECT_FALSE(t.router.HandleEvent(focus));  // others still see it
    t.router.Apply(t.machine);
    EXPECT_FALSE(t.input.GetKey("w"));
    ExpectNear(t.Move(), {0, 0});
}

TEST(InputRouterTest, GamepadSticksTriggerAndButtons) {
    Controls t;
    t.Frame(
        {PadAxis(3, SDL_CONTROLLER_AXIS_LEFTX, 0.1f), PadAxis(3, SDL_CONTROLLER_AXIS_LEFTY, 0.1f)});
    ExpectNear(t.Move(), {0, 0});  // a resting stick's drift is inside the dead zone
    t.Frame({PadAxis(3, SDL_CONTROLLER_AXIS_LEFTX, 0.0f),
             PadAxis(3, SDL_CONTROLLER_AXIS_LEFTY, -1.0f)});
    ExpectNear(t.Move(), {0, 1}, 1e-3f);  // pushed away: up
    t.Frame({PadAxis(3, SDL_CONTROLLER_AXIS_RIGHTX, 0.6f)});
    ExpectNear(t.Aim(), {0.5f, 0}, 1e-3f);  // (0.6 - 0.2) / 0.8
    EXPECT_FALSE(t.Fire());                 // aiming alone does not fire with a pad

    t.Frame({PadAxis(3, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.3f)});
    EXPECT_FALSE(t.Fire());
    t.Frame({PadAxis(3, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.9f)});
    EXPECT_TRUE(t.Fire());
    t.Frame({PadAxis(3, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.0f)});
    EXPECT_FALSE(t.Fire());
    t.Frame({PadButton(3, SDL_CONTROLLER_BUTTON_A, true)});
    EXPECT_TRUE(t.Fire());
    t.Frame({PadButton(3, SDL_CONTROLLER_BUTTON_A, false)});
    EXPECT_FALSE(t.Fire());

    t.Frame({PadButton(3, SDL_CONTROLLER_BUTTON_B, true)});
    EXPECT_TRUE(t.input.backPressed());
    t.input.EndFrame();
    t.Frame({PadButton(3, SDL_CONTROLLER_BUTTON_B, false)});
    EXPECT_FALSE(t.input.backPressed());

    // Unplugged while held: nothing stays pushed.
    t.Frame({PadButton(3, SDL_CONTROLLER_BUTTON_A, true)});
    t.Frame({PadRemoved(3)});
    ExpectNear(t.Move(), {0, 0});
    ExpectNear(t.Aim(), {0, 0});
    EXPECT_FALSE(t.Fire());
}

TEST(InputRouterTest, TheLatestDeviceLeadsAndTheOtherTakesOverWhenItIsLetGo) {
    Controls t;
    t.Frame({Key(SDL_SCANCODE_W, SDLK_w, true)});
    ExpectNear(t.Move(), {0, 1});
    t.Frame({PadAxis(5, SDL_CONTROLLER_AXIS_LEFTX, 1.0f)});
    ExpectNear(t.Move(), {1, 0}, 1e-3f);  // the pad is newer
    t.Frame({Key(SDL_SCANCODE_A, SDLK_a, true)});
    ExpectNear(t.Move(), {-std::sqrt(0.5f), std::sqrt(0.5f)});  // the keyboard again
    t.Frame({Key(SDL_SCANCODE_W, SDLK_w, false), Key(SDL_SCANCODE_A, SDLK_a, false)});
    ExpectNear(t.Move(), {1, 0}, 1e-3f);  // the pad is still held
    t.Frame({PadAxis(5, SDL_CONTROLLER_AXIS_LEFTX, 0.0f)});
    ExpectNear(t.Move(), {0, 0});
}

TEST(InputRouterTest, TouchSticksAppearWhereTheFingerLandsInTheirHalf) {
    Controls t;
    EXPECT_FALSE(t.router.touchMode());
    const float radius = 0.12f * 720.0f;

    t.Frame({Finger(SDL_FINGERDOWN, 1, 200, 500)});
    EXPECT_TRUE(t.router.touchMode());  // the first touch brings the sticks out
    ASSERT_TRUE(t.router.moveStick().held());
    ExpectNear(t.router.moveStick().centre(), {200, 500}, 0.5f);
    EXPECT_FALSE(t.router.aimStick().held());
    ExpectNear(t.Move(), {0, 0});

    t.Frame({Finger(SDL_FINGERMOTION, 1, 200 + 3 * radius, 500)});
    ExpectNear(t.Move(), {1, 0}, 1e-3f);  // beyond the rim: full, knob on the rim
    EXPECT_NEAR(t.router.moveStick().knob().x, 200 + radius, 0.5f);
    EXPECT_FALSE(t.Fire());

    // The right half aims, and fires for as long as the finger stays, even at rest.
    t.Frame({Finger(SDL_FINGERDOWN, 2, 1000, 600)});
    ASSERT_TRUE(t.router.aimStick().held());
    EXPECT_TRUE(t.Fire());
    ExpectNear(t.Aim(), {0, 0});
    t.Frame({Finger(SDL_FINGERMOTION, 2, 1000, 600 - radius)});
    ExpectNear(t.Aim(), {0, 1}, 1e-3f);
    ExpectNear(t.Move(), {1, 0}, 1e-3f);  // both sticks at once

    // A third finger in the left half does not steal the held stick.
    t.Frame({Finger(SDL_FINGERDOWN, 3, 100, 300), Finger(SDL_FINGERMOTION, 3, 0, 300)});
    ExpectNear(t.Move(), {1, 0}, 1e-3f);

    t.Frame({Finger(SDL_FINGERUP, 2, 1000, 600 - radius)});
    EXPECT_FALSE(t.Fire());
    ExpectNear(t.Aim(), {0, 0});
    t.Frame({Finger(SDL_FINGERUP, 1, 500, 500)});
    ExpectNear(t.Move(), {0, 0});

    // The fire button fires without aiming.
    const Vec2 fire = ControlSettings{}.fireButtonCentre;
    t.Frame({Finger(SDL_FINGERDOWN, 4, fire.x * 1280, fire.y * 720)});
    EXPECT_TRUE(t.Fire());
    EXPECT_FALSE(t.router.aimStick().held());
    t.Frame({Finger(SDL_FINGERUP, 4, fire.x * 1280, fire.y * 720)});
    EXPECT_FALSE(t.Fire());

    // A broken report of a finger's place never makes the axes unreadable.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    t.Frame({Finger(SDL_FINGERDOWN, 5, 100, 100), Finger(SDL_FINGERMOTION, 5, nan, nan)});
    EXPECT_TRUE(std::isfinite(t.Move().x) && std::isfinite(t.Move().y));
}

TEST(InputRouterTest, OnAPhoneTheMouseIsAFinger) {
    Controls t;
    t.machine.device().platform = Platform::Android;
    t.Frame({});
    EXPECT_TRUE(t.router.touchMode());
    t.Frame({MouseButton(900, 400, true)});
    EXPECT_TRUE(t.router.aimStick().held());
    EXPECT_TRUE(t.Fire());
    t.Frame({MouseMotion(900 - 2 * 0.12f * 720, 400)});
    ExpectNear(t.Aim(), {-1, 0}, 1e-3f);
    t.Frame({MouseButton(900, 400, false)});
    EXPECT_FALSE(t.router.aimStick().held());
    EXPECT_FALSE(t.Fire());
}

TEST(InputRouterTest, PaintDrawsTheSticksOnlyInTouchMode) {
    IMGUI_CHECKVERSION();
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    auto painted = [&](InputRouter& router) {
        ImGui::NewFrame();
        router.Paint();
        ImGui::Render();
        return ImGui::GetDrawData()->TotalVtxCount;
    };

    Controls t;
    t.Frame({});
    EXPECT_EQ(painted(t.router), 0);
    t.Frame({Finger(SDL_FINGERDOWN, 1, 200, 500)});
    int idle = painted(t.router);
    EXPECT_GT(idle, 0);
    // Not over the lobby's screens, even on a phone; back in a match they show again.
    t.machine.device().platform = Platform::Android;
    for (const char* scene : {"Outgame", "Ingame"})
        t.machine.scenes().RegisterSceneBuilder(scene, [](Machine&, Scene&) { return true; });
    t.machine.scenes().LoadScene("Outgame");
    t.machine.Step(1.0 / 30);
    t.Frame({});
    EXPECT_EQ(painted(t.router), 0);
    t.machine.scenes().LoadScene("Ingame");
    t.machine.Step(1.0 / 30);
    t.Frame({});
    EXPECT_GT(painted(t.router), 0);
    ImGui::DestroyContext(context);
}

// --- The pointer aims from the local hero -------------------------------------------------------

/// One machine in a loopback room with its own hero (a stand-in: the state component alone) and
/// a main camera.
struct HeroWorld {
    std::unique_ptr<test::TestWorld> world;
    CharacterState* hero = nullptr;
    Camera* camera = nullptr;
    InputRouter router;

    HeroWorld() {
        test::TestWorld::Options o;
        o.machines = 1;
        o.contentRoots = {
            std::filesystem::path(QUILLET_SOURCE_DIR) / "tests/render/input/fixtures/content",
            std::filesystem::path(QUILLET_SOURCE_DIR) / "content"};
        o.setup = [](Machine& m, int) {
            ComponentRegistry& r = m.content().registry();
            RegisterEngineComponents(r);
            RegisterRoomComponents(r);
            r.Register<CharacterState>("CharacterState");
        };
        world = std::make_unique<test::TestWorld>(o);
        world->Connect(0, "player0");
        EXPECT_TRUE(world->StepUntil([&] { return world->room(0).isConnected(); }, 5));
        CreateRoomOptions create;
        create.lobbyName = "mainLobby";
        world->room(0).CreateRoom(create);
        EXPECT_TRUE(world->StepUntil([&] { return world->room(0).inRoom(); }, 5));

        CharacterInstantiationData data;
        data.characterID = 0;
        GameObject* o2 =
            world->room(0).Instantiate("Hero Stand-In", {3, 0, 2}, kIdentity, 0, data.ToValues());
        hero = o2 ? o2->GetComponent<CharacterState>() : nullptr;

        GameObject& cam = machine().CreateObject("Main Camera");
        cam.setTag("MainCamera");
        camera = &cam.AddComponent<Camera>();
        camera->orthographic = true;
        camera->orthographicSize = 12;
        world->Step();
    }
    Machine& machine() { return world->machine(0); }
    /// Where the hero shows in the window (top-left origin).
    Vec2 HeroPoint() {
        Vec3 s = camera->WorldToScreenPoint(hero->transform().position());
        return {s.x, 720.0f - s.y};
    }
    Vec2 AimAfterPointerAt(const Vec2& at) {
        router.HandleEvent(MouseMotion(at.x, at.y));
        router.Apply(machine());
        Input& in = machine().input();
        return {in.GetAxis(Input::kAimHorizontal), in.GetAxis(Input::kAimVertical)};
    }
};

TEST(InputRouterTest, PointerAimsFromTheHeroInTheCamerasFrame) {
    HeroWorld w;
    ASSERT_NE(w.hero, nullptr);
    const float s65 = std::sin(glm::radians(65.0f));
    const float n = std::sqrt(1.0f + s65 * s65);
    struct Case {
        const char* name;
        Vec3 cameraOffset;
        Vec3 cameraEuler;
        Vec2 pointerOffset;  // from the hero, in window points (y down)
        Vec2 aim;
    };
    const Case cases[] = {
        // Straight down: screen right is the aim's right, screen up its forward.
        {"down, right", {0, 20, 0}, {90, 0, 0}, {100, 0}, {1, 0}},
        {"down, up", {0, 20, 0}, {90, 0, 0}, {0, -100}, {0, 1}},
        {"down, left-down",
         {0, 20, 0},
         {90, 0, 0},
         {-50, 50},
         {-std::sqrt(0.5f), -std::sqrt(0.5f)}},
        // Turned a quarter about the vertical: the axes stay the screen's, not the world's.
        {"down turned, right", {0, 20, 0}, {90, 90, 0}, {100, 0}, {1, 0}},
        {"down turned, up", {0, 20, 0}, {90, 90, 0}, {0, -100}, {0, 1}},
        // The arena's tilted camera: the screen squeezes depth by sin 65°, so a diagonal on the
        // screen points further forward on the ground.
        {"tilted, diagonal", {0, 30, -12}, {65, 0, 0}, {100, -100}, {s65 / n, 1 / n}},
        {"tilted, right", {0, 30, -12}, {65, 0, 0}, {80, 0}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.camera->transform().setPosition(w.hero->transform().position() + c.cameraOffset);
        w.camera->transform().setEulerAngles(c.cameraEuler);
        Vec2 aim = w.AimAfterPointerAt(w.HeroPoint() + c.pointerOffset);
        ExpectNear(aim, c.aim, 2e-3f);
    }

    // On the hero itself (within a few points): no aim, so the hero faces where it runs.
    Vec2 aim = w.AimAfterPointerAt(w.HeroPoint() + Vec2(2, -2));
    ExpectNear(aim, {0, 0});
}

TEST(InputRouterTest, LeftButtonFiresAndWithoutAHeroThePointerLeavesTheAimAlone) {
    HeroWorld w;
    ASSERT_NE(w.hero, nullptr);
    Input& in = w.machine().input();
    w.camera->transform().setPosition({3, 20, 2});
    w.camera->transform().setEulerAngles({90, 0, 0});
    Vec2 at = w.HeroPoint() + Vec2(0, 100);
    w.router.HandleEvent(MouseButton(at.x, at.y, true));
    w.router.Apply(w.machine());
    EXPECT_TRUE(in.GetButton(Input::kFire));
    EXPECT_NEAR(in.GetAxis(Input::kAimVertical), -1.0f, 1e-3f);
    w.router.HandleEvent(MouseButton(at.x, at.y, false));
    w.router.Apply(w.machine());
    EXPECT_FALSE(in.GetButton(Input::kFire));

    // The pointer leaving the window gives the aim back.
    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    w.router.HandleEvent(leave);
    w.router.Apply(w.machine());
    EXPECT_FLOAT_EQ(in.GetAxis(Input::kAimVertical), 0.0f);
    in.SetAxis(Input::kAimVertical, 0.25f);
    w.router.Apply(w.machine());
    EXPECT_FLOAT_EQ(in.GetAxis(Input::kAimVertical), 0.25f);

    // No hero of our own (it is gone): the pointer has nothing to aim from.
    w.machine().Destroy(w.hero->gameObject());
    w.world->Step();
    w.router.HandleEvent(MouseMotion(100, 100));
    w.router.Apply(w.machine());
    EXPECT_FLOAT_EQ(in.GetAxis(Input::kAimVertical), 0.25f);
}

}  // namespace
}  // namespace quillet::render
