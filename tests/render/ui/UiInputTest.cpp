#include <gtest/gtest.h>

#include <cstring>

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "render/ui/UiInput.h"

namespace quillet::render {
namespace {

SDL_Event Mouse(uint32_t type, int x, int y, uint32_t which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.which = which;
    } else {
        e.button.x = x;
        e.button.y = y;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.which = which;
    }
    return e;
}

SDL_Event Finger(uint32_t type, float x, float y, SDL_FingerID id) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.fingerId = id;
    return e;
}

SDL_Event Key(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    return e;
}

SDL_Event Typed(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
    return e;
}

/// A button at reference (100, 100)-(300, 200) and a name field below it, in a 1920x1080 window
/// (window pixels are 1.5 reference pixels).
struct InputWorld : testing::Test {
    std::unique_ptr<Machine> m;
    UiInput input;
    int clicks = 0;
    ui::InputField* field = nullptr;

    void SetUp() override {
        MachineConfig c;
        c.device.screenWidth = 1920;
        c.device.screenHeight = 1080;
        m = std::make_unique<Machine>(std::move(c));
        m->log().setSink({});
        input.SetWindowSize(1920, 1080);
        GameObject& canvas = m->CreateObject("Menu");
        canvas.AddComponent<ui::Canvas>();
        GameObject& b = m->CreateObject("Go");
        b.transform().SetParent(&canvas.transform(), false);
        auto& button = b.AddComponent<ui::Button>();
        button.SetLayout({0, 0}, {0, 0}, {0, 0}, {100, 100}, {200, 100});
        button.onClick = [this] { ++clicks; };
        GameObject& f = m->CreateObject("Name");
        f.transform().SetParent(&canvas.transform(), false);
        field = &f.AddComponent<ui::InputField>();
        field->SetLayout({0, 0}, {0, 0}, {0, 0}, {100, 300}, {300, 50});
        field->characterLimit = 4;
    }
    bool Send(const SDL_Event& e) { return input.HandleEvent(*m, e); }
};

TEST_F(InputWorld, MouseClicksOnWidgetsAreTakenAndTheRestGoesToTheGame) {
    EXPECT_TRUE(Send(Mouse(SDL_MOUSEBUTTONDOWN, 200, 200)));  // reference (133, 133)
    EXPECT_TRUE(Send(Mouse(SDL_MOUSEMOTION, 210, 210)));
    EXPECT_TRUE(Send(Mouse(SDL_MOUSEBUTTONUP, 210, 210)));
    EXPECT_EQ(clicks, 1);
    // Outside the button (reference 333, 133): the game sees it, also its motion and release.
    EXPECT_FALSE(Send(Mouse(SDL_MOUSEBUTTONDOWN, 500, 200)));
    EXPECT_FALSE(Send(Mouse(SDL_MOUSEMOTION, 200, 200)));
    EXPECT_FALSE(Send(Mouse(SDL_MOUSEBUTTONUP, 200, 200)));
    EXPECT_EQ(clicks, 1);
    // Mouse copies of touches are left to the finger events.
    EXPECT_FALSE(Send(Mouse(SDL_MOUSEBUTTONDOWN, 200, 200, SDL_TOUCH_MOUSEID)));
    EXPECT_FALSE(Send(Mouse(SDL_MOUSEBUTTONUP, 200, 200, SDL_TOUCH_MOUSEID)));
    EXPECT_EQ(clicks, 1);
}

TEST_F(InputWorld, OneFingerWorksTheUiWhileOthersReachTheJoysticks) {
    // Finger positions are fractions of the window: (0.1, 0.2) is reference (128, 144).
    EXPECT_FALSE(Send(Finger(SDL_FINGERDOWN, 0.8f, 0.8f, 7)));  // a joystick thumb
    EXPECT_TRUE(Send(Finger(SDL_FINGERDOWN, 0.1f, 0.2f, 1)));
    EXPECT_FALSE(Send(Finger(SDL_FINGERMOTION, 0.7f, 0.7f, 7)));
    EXPECT_FALSE(Send(Finger(SDL_FINGERDOWN, 0.12f, 0.2f, 2)));  // the UI already has a finger
    EXPECT_FALSE(Send(Finger(SDL_FINGERUP, 0.8f, 0.8f, 7)));
    EXPECT_TRUE(Send(Finger(SDL_FINGERUP, 0.1f, 0.2f, 1)));
    EXPECT_EQ(clicks, 1);
}

TEST_F(InputWorld, AFocusedFieldTakesTheKeyboardUntilReturn) {
    EXPECT_FALSE(Send(Typed("w")));  // nothing focused: the game's keys
    EXPECT_FALSE(Send(Key(SDLK_w)));
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 200, 480));  // reference (133, 320): the field
    Send(Mouse(SDL_MOUSEBUTTONUP, 200, 480));
    ASSERT_TRUE(field->focused);
    std::string ended;
    field->onEndEdit = [&](const std::string& t) { ended = t; };
    EXPECT_TRUE(Send(Typed("가나")));
    EXPECT_TRUE(Send(Typed("wasd")));  // cut at four units
    EXPECT_TRUE(Send(Key(SDLK_w)));    // typing never moves the hero
    SDL_Event release = Key(SDLK_d);
    release.type = SDL_KEYUP;
    EXPECT_FALSE(Send(release));  // but a key held from before is let go
    EXPECT_TRUE(Send(Key(SDLK_BACKSPACE)));
    EXPECT_EQ(field->text, "가나w");
    EXPECT_TRUE(Send(Key(SDLK_RETURN)));
    EXPECT_FALSE(field->focused);
    EXPECT_EQ(ended, "가나w");
    EXPECT_FALSE(Send(Key(SDLK_w)));
}

}  // namespace
}  // namespace quillet::render
