/*
 * Collects window events in a queue and turns them once per frame into one move, one aim and a
 * fire flag for the machine. HandleEvent only filters and queues; Apply replays the queue through
 * Process, which updates the held keys, pointers, sticks and pads. Apply then asks each device
 * what it says now, lets the latest used active one lead moving and aiming, and writes the result.
 * A counter stamped at each use decides who is latest. Screen size and touch mode are refreshed
 * before the replay, since the event handlers depend on them.
 */
#include "render/input/InputRouter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Input.h"
#include "engine/Machine.h"

namespace quillet::render {

namespace {

/// The mouse standing in for a finger on a phone.
constexpr int64_t kMousePointer = std::numeric_limits<int64_t>::min();
// A squared length: anything shorter than 0.0001 counts as rest.
constexpr float kZeroSqr = 1e-8f;
constexpr size_t kMaxPending = 4096;

float Length(const Vec2& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

bool Active(const Vec2& v) {
    return v.x * v.x + v.y * v.y > kZeroSqr;
}

// Takes scancodes, the key's place on the board, so the layout doesn't matter.
bool IsMoveKey(SDL_Scancode sc) {
    switch (sc) {
        case SDL_SCANCODE_W:
        case SDL_SCANCODE_A:
        case SDL_SCANCODE_S:
        case SDL_SCANCODE_D:
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_DOWN:
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_RIGHT:
            return true;
        default:
            return false;
    }
}

/// The name a key goes by in the virtual input: what its cap says (so "a" follows the layout),
/// or nothing for keys the game has no name for.
std::optional<std::string> KeyName(SDL_Keycode key) {
    // SDL's keycodes for letters and digits are their ASCII characters, so the cast gives the name
    // directly.
    if (key >= SDLK_a && key <= SDLK_z) return std::string(1, static_cast<char>(key));
    if (key >= SDLK_0 && key <= SDLK_9) return std::string(1, static_cast<char>(key));
    switch (key) {
        case SDLK_SPACE:
            return "space";
        case SDLK_TAB:
            return "tab";
        case SDLK_ESCAPE:
            return "escape";
        case SDLK_RETURN:
            return "return";
        case SDLK_BACKSPACE:
            return "backspace";
        case SDLK_UP:
            return "up";
        case SDLK_DOWN:
            return "down";
        case SDLK_LEFT:
            return "left";
        case SDLK_RIGHT:
            return "right";
        default:
            return std::nullopt;
    }
}

// Folds the device and finger into one pointer id; touch 1 and finger 2 give 1000005. The sum is
// unsigned, so a large id wraps instead of overflowing. Clearing the top bit keeps the result at
// zero or above, so it can't equal kMousePointer, which is the lowest negative value.
int64_t FingerPointer(SDL_TouchID touch, SDL_FingerID finger) {
    uint64_t key = static_cast<uint64_t>(touch) * 1000003u + static_cast<uint64_t>(finger);
    int64_t id = static_cast<int64_t>(key & 0x7fffffffffffffffu);
    return id;
}

// True when the later event makes the earlier one pointless. Presses and releases give false,
// because each of them counts.
bool SameMotion(const SDL_Event& a, const SDL_Event& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case SDL_MOUSEMOTION:
            return true;
        case SDL_FINGERMOTION:
            return a.tfinger.touchId == b.tfinger.touchId &&
                   a.tfinger.fingerId == b.tfinger.fingerId;
        case SDL_CONTROLLERAXISMOTION:
            return a.caxis.which == b.caxis.which && a.caxis.axis == b.caxis.axis;
        default:
            return false;
    }
}

}  // namespace

InputRouter::InputRouter(ControlSettings settings)
    : settings_(settings),
      gamepads_(settings.gamepadDeadZone, settings.triggerThreshold),
      moveStick_(80.0f, settings.joystickDeadZone),
      aimStick_(80.0f, settings.joystickDeadZone),
      mouseAim_(settings.mouseAimDeadZone),
      touchPainter_(settings.fireButtonCentre, settings.fireButtonRadius) {
    // Gives both sticks a radius before the first Apply, from the starting size: 0.12 of 720 is
    // 86.4 with the default settings.
    LayOut();
}

InputRouter::~InputRouter() = default;

bool InputRouter::EnableGamepads(std::string* error) {
    return gamepads_.Start(error);
}

// Changes no control state, so events may arrive at any point of the frame and take effect
// together in Apply.
bool InputRouter::HandleEvent(const SDL_Event& e) {
    bool used = false;
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
        case SDL_CONTROLLERAXISMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            used = true;
            break;
        case SDL_MOUSEMOTION:
            // SDL also sends mouse events made up from touches. Skipping them keeps a finger from
            // counting a second time as the mouse.
            used = e.motion.which != SDL_TOUCH_MOUSEID;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            used = e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT;
            break;
        case SDL_WINDOWEVENT:
            // Watched (the pointer leaving, focus going) but left to others as well.
            if (e.window.event == SDL_WINDOWEVENT_LEAVE ||
                e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                if (pending_.size() < kMaxPending) pending_.push_back(e);
            }
            return false;
        default:
            return false;
    }
    if (!used) return false;
    // Only the latest place of a pointer or stick matters: a move right after another move of the
    // same thing replaces it, and the queue stays bounded should frames stop applying it.
    if (!pending_.empty() && SameMotion(pending_.back(), e)) {
        // Only the newest queued event is compared, so a press or release between two moves keeps
        // its place in the order.
        pending_.back() = e;
        return true;
    }
    // A full queue takes no more, but the event is still reported as used so that it doesn't go to
    // someone else.
    if (pending_.size() >= kMaxPending) return true;
    pending_.push_back(e);
    return true;
}

// Uses the shorter side, so the sticks keep their size when a phone is turned.
void InputRouter::LayOut() {
    float side = static_cast<float>(std::min(screenWidth_, screenHeight_));
    moveStick_.setRadius(settings_.joystickRadius * side);
    aimStick_.setRadius(settings_.joystickRadius * side);
}

// The clock only grows, so a larger stamp means a later use; 0 means the device was never used on
// that channel.
void InputRouter::Stamp(int channel, Device device) {
    stamps_[channel][device] = ++clock_;
}

// In a window of 640 by 360 points on a screen of 1280 by 720, x = 100 becomes 200. The position
// is left unscaled when the window is unknown or has no size.
Vec2 InputRouter::WindowToScreen(uint32_t windowId, int x, int y) const {
    Vec2 at(static_cast<float>(x), static_cast<float>(y));
    // The camera projects onto the machine's screen, which may be the drawable (in pixels)
    // rather than the window (in points).
    if (SDL_Window* w = SDL_GetWindowFromID(windowId)) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(w, &ww, &wh);
        if (ww > 0 && wh > 0) {
            at.x *= static_cast<float>(screenWidth_) / static_cast<float>(ww);
            at.y *= static_cast<float>(screenHeight_) / static_cast<float>(wh);
        }
    }
    return at;
}

// The order matters: screen size and mode first, then the queued events, then the check against
// SDL's own state, and only then the choice of leaders and the writing.
void InputRouter::Apply(Machine& machine) {
    Input& input = machine.input();
    const DeviceInfo& device = machine.device();
    // At least 1, so later sums never work with an empty or negative screen.
    screenWidth_ = std::max(device.screenWidth, 1);
    screenHeight_ = std::max(device.screenHeight, 1);
    phone_ = device.platform == Platform::Android || device.platform == Platform::IOS;
    // Once a finger has been seen, touch mode stays on for the router's life.
    touchMode_ = phone_ || touchSeen_;
    inLobby_ =
        !settings_.lobbyScene.empty() && machine.scenes().activeSceneName() == settings_.lobbyScene;
    LayOut();
    // Pads announce themselves once the subsystem runs; start it with the window's SDL.
    if (!triedGamepads_ && SDL_WasInit(SDL_INIT_VIDEO)) {
        // Set before the attempt, so a failure is logged once and not on each frame.
        triedGamepads_ = true;
        std::string error;
        if (!EnableGamepads(&error))
            machine.log().Warningf("InputRouter.Apply: no gamepads: {}", error);
    }

    std::vector<SDL_Event> events;
    // Takes the whole queue and leaves it empty, so each event is processed once.
    events.swap(pending_);
    for (const SDL_Event& e : events) Process(machine, e);

    // A release the window never passed on (taken by the UI, say) must not leave a key held.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        // Runs after the replay, so a key pressed in this batch but already up in SDL's state is
        // let go here. Skipped without SDL's video, where the queued events alone decide what is
        // held.
        int count = 0;
        const Uint8* keys = SDL_GetKeyboardState(&count);
        // A scancode beyond SDL's table counts as up, which also avoids reading past its end.
        auto up = [&](SDL_Scancode sc) { return sc >= count || !keys[sc]; };
        std::erase_if(moveKeys_, up);
        for (auto it = heldNames_.begin(); it != heldNames_.end();) {
            if (up(it->first)) {
                input.SetKey(it->second, false);
                it = heldNames_.erase(it);
            } else {
                ++it;
            }
        }
        if (!(SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK)) {
            mouseFire_ = false;
            // In touch mode the mouse may be holding a stick or the fire button, so its pointer is
            // lifted as well.
            PointerUp(kMousePointer);
        }
    }

    // What each device says now.
    Vec2 move[kDeviceCount] = {}, aim[kDeviceCount] = {};
    bool aims[kDeviceCount] = {}, fires = false;

    move[kKeyboardMouse] = KeyboardMove();
    if (mouseAiming_ && !touchMode_) {
        // Without an answer from the solver the mouse gives no aim this frame, and another device
        // may lead.
        if (auto a = mouseAim_.Solve(machine, mouse_, static_cast<float>(screenHeight_))) {
            aim[kKeyboardMouse] = *a;
            aims[kKeyboardMouse] = true;
        }
    }
    fires = fires || (mouseFire_ && !touchMode_);

    Gamepads::Sticks pad = gamepads_.current();
    move[kGamepad] = pad.move;
    aim[kGamepad] = pad.aim;
    aims[kGamepad] = Active(pad.aim);
    fires = fires || pad.fire;

    move[kTouch] = moveStick_.axes();
    aim[kTouch] = aimStick_.axes();
    // The aiming stick fires while held, even inside its dead zone.
    aims[kTouch] = aimStick_.held();
    fires = fires || aimStick_.held() || firePointer_.has_value();

    // Picks the active device with the latest stamp, or -1 when none is active. With stamps of 5
    // for the keyboard, 9 for the pad and 7 for touch, the pad leads; once it is let go, touch
    // takes over if still held, without a new stamp.
    auto lead = [&](int channel, auto active) -> int {
        int best = -1;
        for (int d = 0; d < kDeviceCount; ++d)
            if (active(d) && (best < 0 || stamps_[channel][d] > stamps_[channel][best])) best = d;
        return best;
    };
    int mover = lead(kMove, [&](int d) { return Active(move[d]); });
    // Aiming goes by the `aims` flags rather than the length, so a held touch stick can lead with
    // a zero aim.
    int aimer = lead(kAim, [&](int d) { return aims[d]; });
    // Another device took the aim: the resting pointer waits for the mouse to move again.
    if (aimer >= 0 && aimer != kKeyboardMouse) mouseAiming_ = false;

    // Filled in before the steerHero check, so output() shows what the devices say even when none
    // of it reaches the machine.
    output_.move = mover >= 0 ? move[mover] : Vec2(0.0f);
    output_.aim = aimer >= 0 ? aim[aimer] : Vec2(0.0f);
    output_.fire = fires;

    if (!settings_.steerHero) return;
    // While W is held each frame writes the axes. The first frame after its release still finds
    // wrote_ set, writes zeros and clears it; later frames leave the axes to other writers. Aim
    // and fire below follow the same rule.
    if (mover >= 0 || wrote_[kMove]) {
        input.SetAxis(Input::kHorizontal, output_.move.x);
        input.SetAxis(Input::kVertical, output_.move.y);
        wrote_[kMove] = mover >= 0;
    }
    if (aimer >= 0 || wrote_[kAim]) {
        input.SetAxis(Input::kAimHorizontal, output_.aim.x);
        input.SetAxis(Input::kAimVertical, output_.aim.y);
        wrote_[kAim] = aimer >= 0;
    }
    if (fires || wrote_[kFire]) {
        input.SetButton(Input::kFire, fires);
        wrote_[kFire] = fires;
    }
}

// Applies one queued event to the router's state. Keys and back presses reach the machine's input
// from here; axes and fire wait for the end of Apply.
void InputRouter::Process(Machine& machine, const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            ProcessKey(machine, e.key, e.type == SDL_KEYDOWN);
            break;
        case SDL_MOUSEMOTION: {
            mouse_ = WindowToScreen(e.motion.windowID, e.motion.x, e.motion.y);
            mouseInside_ = true;
            if (touchMode_) {
                // In touch mode the mouse acts as one more finger and doesn't aim by its position.
                PointerMove(kMousePointer, mouse_);
            } else {
                mouseAiming_ = true;
                Stamp(kAim, kKeyboardMouse);
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            mouse_ = WindowToScreen(e.button.windowID, e.button.x, e.button.y);
            mouseInside_ = true;
            if (touchMode_) {
                PointerDown(kMousePointer, mouse_);
            } else {
                // A click also takes up aiming, so the shot goes towards the pointer even if the
                // mouse had not moved since another device led.
                mouseFire_ = mouseAiming_ = true;
                Stamp(kAim, kKeyboardMouse);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            mouseFire_ = false;
            PointerUp(kMousePointer);
            // A drag that left the window kept its aim while the button was down; letting go
            // outside ends it.
            if (!mouseInside_) mouseAiming_ = false;
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // The mouse dressed up as a finger is handled as the mouse.
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            if (!touchMode_) {
                // The first finger switches the mode at once, so the rest of this batch is already
                // read as touch. Mouse fire and aim are dropped because their release would now be
                // handled as a finger's.
                touchSeen_ = touchMode_ = true;
                mouseFire_ = mouseAiming_ = false;
            }
            // SDL gives finger places as shares of the window. They are held to 0..1, and NaN or
            // infinity becomes 0, so the sticks get a point on the screen.
            auto share = [](float v) {
                return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
            };
            Vec2 at(share(e.tfinger.x) * static_cast<float>(screenWidth_),
                    share(e.tfinger.y) * static_cast<float>(screenHeight_));
            int64_t pointer = FingerPointer(e.tfinger.touchId, e.tfinger.fingerId);
            if (e.type == SDL_FINGERDOWN)
                PointerDown(pointer, at);
            else if (e.type == SDL_FINGERMOTION)
                PointerMove(pointer, at);
            else
                PointerUp(pointer);
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
                mouseInside_ = false;
                // With the button still down the aim goes on outside the window, so a drag across
                // the edge doesn't break off.
                if (!mouseFire_) mouseAiming_ = false;
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Releases made while another window has the focus may not arrive here, so
                // everything held by keys, mouse or touch is let go now.
                ReleaseKeyboardAndMouse(machine);
                moveStick_.Release();
                aimStick_.Release();
                firePointer_.reset();
            }
            break;
        default: {
            // What HandleEvent queues beyond the cases above are controller events. Each effect
            // stamps its own channel, so the pad can lead moving while the mouse leads aiming.
            Gamepads::Effect effect = gamepads_.Handle(e, machine.log());
            if (effect.moved) Stamp(kMove, kGamepad);
            if (effect.aimed) Stamp(kAim, kGamepad);
            if (effect.back) machine.input().PressBack();
            break;
        }
    }
}

void InputRouter::ProcessKey(Machine& machine, const SDL_KeyboardEvent& key, bool down) {
    // Auto-repeat would otherwise stamp the keyboard again and again and take the lead back from a
    // device used later.
    if (key.repeat) return;
    Input& input = machine.input();
    SDL_Scancode sc = key.keysym.scancode;
    // Movement goes by where the key sits (WASD on any layout), names by what it says.
    if (IsMoveKey(sc)) {
        if (down) {
            moveKeys_.insert(sc);
            // Only the press stamps; letting a key go doesn't make the keyboard the latest device.
            Stamp(kMove, kKeyboardMouse);
        } else {
            moveKeys_.erase(sc);
        }
    }
    if (down) {
        // The name is stored under the scancode, so the release clears the very name that was set,
        // even if the layout changed in between. A key already held isn't set twice.
        if (auto name = KeyName(key.keysym.sym); name && !heldNames_.count(sc)) {
            heldNames_[sc] = *name;
            input.SetKey(*name, true);
        }
        // Escape does both: it is held under its name and gives one back press.
        if (key.keysym.sym == SDLK_ESCAPE) input.PressBack();
    } else if (auto it = heldNames_.find(sc); it != heldNames_.end()) {
        input.SetKey(it->second, false);
        heldNames_.erase(it);
    }
}

void InputRouter::ReleaseKeyboardAndMouse(Machine& machine) {
    moveKeys_.clear();
    // Each named key must be released in the machine too; clearing the map alone would leave it
    // down there.
    for (auto& [sc, name] : heldNames_) machine.input().SetKey(name, false);
    heldNames_.clear();
    mouseFire_ = mouseAiming_ = false;
}

// The fire button is tried before the sticks, as it lies in the aiming half. By default on 1280 by
// 720 its centre is (1152, 576) and its radius 50.4.
void InputRouter::PointerDown(int64_t pointer, const Vec2& at) {
    float side = static_cast<float>(std::min(screenWidth_, screenHeight_));
    Vec2 fire(settings_.fireButtonCentre.x * static_cast<float>(screenWidth_),
              settings_.fireButtonCentre.y * static_cast<float>(screenHeight_));
    // While one pointer holds the button, a second one landing there goes on to the sticks.
    if (!firePointer_ && Length(at - fire) <= settings_.fireButtonRadius * side) {
        firePointer_ = pointer;
        return;
    }
    // On a width of 1280, x = 639 goes to the moving stick and 640 to the aiming one. The half is
    // chosen only on the way down; later moves follow the pointer's id across the middle.
    if (at.x < 0.5f * static_cast<float>(screenWidth_)) {
        if (moveStick_.Down(pointer, at)) Stamp(kMove, kTouch);
    } else if (aimStick_.Down(pointer, at)) {
        Stamp(kAim, kTouch);
    }
}

// Offered to both sticks; the one that reports a change stamps its channel. A pointer holding the
// fire button is not re-tested against the button, so sliding off it keeps firing.
void InputRouter::PointerMove(int64_t pointer, const Vec2& at) {
    if (moveStick_.Move(pointer, at)) Stamp(kMove, kTouch);
    if (aimStick_.Move(pointer, at)) Stamp(kAim, kTouch);
}

void InputRouter::PointerUp(int64_t pointer) {
    moveStick_.Up(pointer);
    aimStick_.Up(pointer);
    // An empty firePointer_ equals no pointer id, so lifting an unrelated finger changes nothing.
    if (firePointer_ == pointer) firePointer_.reset();
}

// Opposite keys cancel out, and W with Up counts once. W and D give (1, 1), which is scaled to
// about (0.71, 0.71).
Vec2 InputRouter::KeyboardMove() const {
    auto held = [&](SDL_Scancode a, SDL_Scancode b) {
        return moveKeys_.count(a) || moveKeys_.count(b) ? 1.0f : 0.0f;
    };
    Vec2 m(held(SDL_SCANCODE_D, SDL_SCANCODE_RIGHT) - held(SDL_SCANCODE_A, SDL_SCANCODE_LEFT),
           held(SDL_SCANCODE_W, SDL_SCANCODE_UP) - held(SDL_SCANCODE_S, SDL_SCANCODE_DOWN));
    float length = Length(m);
    // A diagonal is as fast as a straight line.
    return length > 1.0f ? m / length : m;
}

// Goes by the mode and lobby flags from the last Apply, so it belongs after it in the frame.
void InputRouter::Paint() {
    // The lobby's buttons lie where the sticks would be drawn.
    if (!touchMode_ || inLobby_) return;
    touchPainter_.Paint(moveStick_, aimStick_, firePointer_.has_value(), screenWidth_,
                        screenHeight_);
}

}  // namespace quillet::render
