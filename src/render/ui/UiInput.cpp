/*
 * Routes SDL events to UiSystem's pointer calls and to the focused input field, and reports
 * whether the UI took each one. HandleEvent converts window positions to reference coordinates
 * with the size from WindowSize, and keeps one press going at a time, by mouse (mouseHeld_) or by
 * finger (finger_). Text and keys go to HandleKeyboard. SyncTextInput runs after each event, since
 * any of them may have changed the focus. Releases must be fed in too, because they end the press
 * that shuts out the other pointer.
 */
#include "render/ui/UiInput.h"

#include "engine/Machine.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UiSystem.h"

namespace quillet::render {

using ui::UiSystem;

void UiInput::SetWindowSize(int width, int height) {
    fixedSize_ = Vec2(static_cast<float>(width), static_cast<float>(height));
}

Vec2 UiInput::WindowSize(uint32_t windowId) const {
    if (fixedSize_) return *fixedSize_;
    // The window given at construction wins over the one the event names. When neither exists the
    // size is 0 by 0.
    SDL_Window* w = window_ ? window_ : SDL_GetWindowFromID(windowId);
    int width = 0, height = 0;
    if (w) SDL_GetWindowSize(w, &width, &height);
    return {static_cast<float>(width), static_cast<float>(height)};
}

bool UiInput::HandleEvent(Machine& machine, const SDL_Event& e) {
    bool taken = false;
    auto toReference = [&](Vec2 windowPoint, uint32_t windowId) {
        Vec2 size = WindowSize(windowId);
        return UiSystem::ToReference(windowPoint, size.x, size.y);
    };
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            // Touches come as finger events too; the mouse copies SDL makes of them are skipped.
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            mouse_ = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
            // A left press starts a UI press only while no finger holds one. Other buttons, and a
            // left press during a touch, are just hit-tested: over a widget they count as taken
            // but start nothing.
            if (e.button.button == SDL_BUTTON_LEFT && !finger_) {
                mouseHeld_ = UiSystem::PointerDown(machine, toReference(mouse_, e.button.windowID));
                taken = mouseHeld_;
            } else {
                taken =
                    UiSystem::HitTest(machine, toReference(mouse_, e.button.windowID)) != nullptr;
            }
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            mouse_ = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
            // Motion is passed on only during a press that began on the UI, so plain hovering is
            // never taken.
            if (mouseHeld_)
                taken = UiSystem::PointerMove(machine, toReference(mouse_, e.motion.windowID));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            mouse_ = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
            // Without a press held by the UI the release is not taken, so whoever got the press
            // also gets its end.
            if (e.button.button == SDL_BUTTON_LEFT && mouseHeld_) {
                mouseHeld_ = false;
                taken = UiSystem::PointerUp(machine, toReference(mouse_, e.button.windowID));
            }
            break;
        case SDL_MOUSEWHEEL:
            if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
            // The position is the last one a mouse button or motion event left in mouse_.
            taken = UiSystem::Wheel(machine, toReference(mouse_, e.wheel.windowID),
                                    static_cast<float>(e.wheel.y));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Positions are fractions of the window.
            Vec2 size = WindowSize(e.tfinger.windowID);
            Vec2 ref =
                UiSystem::ToReference({e.tfinger.x * size.x, e.tfinger.y * size.y}, size.x, size.y);
            if (e.type == SDL_FINGERDOWN) {
                // One finger works the UI at a time; the others belong to the joysticks.
                if (finger_ || mouseHeld_) break;
                if (UiSystem::PointerDown(machine, ref)) {
                    // Remembered only when the press was taken. A touch that misses the widgets
                    // leaves this empty, and its motion and release pass by untaken.
                    finger_ = e.tfinger.fingerId;
                    taken = true;
                }
            } else if (finger_ && *finger_ == e.tfinger.fingerId) {
                if (e.type == SDL_FINGERMOTION) {
                    UiSystem::PointerMove(machine, ref);
                } else {
                    UiSystem::PointerUp(machine, ref);
                    finger_.reset();
                }
                // Taken whatever UiSystem answered, because the touch began on a widget.
                taken = true;
            }
            break;
        }
        case SDL_TEXTINPUT:
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            taken = HandleKeyboard(machine, e);
            break;
        default:
            break;
    }
    // Comes after the switch, so a press that focused a field or a key that ended editing already
    // counts.
    SyncTextInput(machine);
    return taken;
}

bool UiInput::HandleKeyboard(Machine& machine, const SDL_Event& e) {
    ui::InputField* field = UiSystem::FocusedField(machine);
    if (!field) return false;
    if (e.type == SDL_TEXTINPUT) {
        // Typed characters arrive here as UTF-8, so the key branch below handles only editing keys
        // and paste.
        field->Insert(e.text.text);
        return true;
    }
    if (e.type == SDL_KEYDOWN) {
        SDL_Keycode key = e.key.keysym.sym;
        if (key == SDLK_BACKSPACE) {
            field->Backspace();
        } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE) {
            field->EndEdit();
        } else if (key == SDLK_v && (e.key.keysym.mod & KMOD_CTRL) && SDL_WasInit(SDL_INIT_VIDEO) &&
                   SDL_HasClipboardText()) {
            if (char* text = SDL_GetClipboardText()) {
                field->Insert(text);
                // SDL hands the clipboard text over to the caller, who must free it with SDL_free.
                SDL_free(text);
            }
        }
    }
    // Every key goes down into the field while it has the focus, so typing never moves the hero;
    // releases still reach the game, so a key held before the field took the focus is let go.
    return e.type == SDL_KEYDOWN;
}

void UiInput::SyncTextInput(Machine& machine) {
    bool want = UiSystem::FocusedField(machine) != nullptr;
    // Acts on changes only, so SDL is called once when a field gains the focus and once when it is
    // lost.
    if (want == textInput_) return;
    textInput_ = want;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    // On phones this shows and hides the on-screen keyboard.
    if (want)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

}  // namespace quillet::render
