#pragma once

#include <map>
#include <set>
#include <string>

namespace quillet {

/// The virtual input of one machine: named axes (-1..1) and buttons, written by devices (window,
/// joysticks, gamepad), by bots and the autoplay driver, and by tests; read by the game.
class Input {
public:
    static constexpr const char* kHorizontal = "Horizontal";
    static constexpr const char* kVertical = "Vertical";
    static constexpr const char* kAimHorizontal = "Aim Horizontal";
    static constexpr const char* kAimVertical = "Aim Vertical";
    static constexpr const char* kFire = "Fire";
    static constexpr const char* kBack = "Back";

    float GetAxis(const std::string& name) const;
    /// Clamped to -1..1.
    void SetAxis(const std::string& name, float value);

    bool GetButton(const std::string& name) const { return held_.count(name) != 0; }
    /// True on the frame the button went down (until the machine ends that frame).
    bool GetButtonDown(const std::string& name) const { return pressed_.count(name) != 0; }
    bool GetButtonUp(const std::string& name) const { return released_.count(name) != 0; }
    void SetButton(const std::string& name, bool down);

    /// Named keys ("a", "d", "space", "escape"...), the same way as buttons.
    bool GetKey(const std::string& key) const { return GetButton("key:" + key); }
    bool GetKeyDown(const std::string& key) const { return GetButtonDown("key:" + key); }
    void SetKey(const std::string& key, bool down) { SetButton("key:" + key, down); }

    /// The back key (Escape on a desktop, the system back button on a phone) this frame.
    bool backPressed() const { return GetButtonDown(kBack); }
    void PressBack() {
        SetButton(kBack, true);
        SetButton(kBack, false);
        pressed_.insert(kBack);
    }

    /// Clears the per-frame edges; the machine calls this at the end of each frame.
    void EndFrame();
    void Clear();

private:
    std::map<std::string, float> axes_;
    std::set<std::string> held_, pressed_, released_;
};

}  // namespace quillet
