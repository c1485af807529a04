#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"

namespace quillet {

/// The base of every popup: a panel that scales in over a dimming backdrop ("Popup Back"), with an
/// optional white flash ("Whitecard") in front of it, plays its sound as it opens and closes, and
/// closes itself when the back key goes down (not while the busy overlay or the fade shows, not
/// while it is still opening). Closed is inactive; the object stays, to be opened again.
///
/// States: Closed (inactive) -> Opening -> Open -> Closing -> Closed. Open moves any state to
/// Opening; Close moves only Open to Closing.
class UIPopup : public Component {
public:
    /// Seconds of the open and of the close animation.
    float onOffTime = 0.1f;
    bool showWhitecard = false;
    /// The clip played at open and at close ("" for none), into the effects group.
    std::string sound = "Popup";
    /// The trees (content/ui) of the backdrop and of the flash.
    std::string backdropTree = "Popup Back";
    std::string whitecardTree = "Whitecard";

    /// The backdrop of the last open (gone after the close) and its flash (it removes itself).
    Ref<GameObject> background;
    Ref<GameObject> whitecard;
    bool isOpening = false;
    bool isClosing = false;

    template <typename T>
    static void DescribePopup(Fields<T>& f) {
        f.template add<float>("onOffTime", &UIPopup::onOffTime)
            .template add<bool>("showWhitecard", &UIPopup::showWhitecard)
            .template add<std::string>("sound", &UIPopup::sound)
            .template add<std::string>("backdropTree", &UIPopup::backdropTree)
            .template add<std::string>("whitecardTree", &UIPopup::whitecardTree);
    }
    static void Describe(Fields<UIPopup>& f) { DescribePopup(f); }

    /// Shows the popup; no guard, the caller decides when it may open.
    virtual void Open();
    /// Called once when the open animation has finished.
    virtual void OnOpen() {}
    /// Redraws the popup from its data.
    virtual void Refresh() {}
    /// Starts the close animation; ignored while opening or closing.
    virtual void Close();

    /// Shown (active) and not on its way out.
    bool isOpen() const;
    /// Fully open: shown, neither opening nor closing.
    bool isSettled() const;

    void Awake() override;
    void Update() override;

protected:
    /// Called when the close animation has ended, just before the popup is deactivated.
    virtual void OnClosed() {}
    /// Connects the popup's buttons; runs once, at the first Open or Awake, whichever comes
    /// first (a popup that starts inactive wakes only when it opens).
    virtual void Wire() {}
    /// The warning of a popup that needs values, opened without them.
    void WarnOpenWithoutValues(const std::string& className);
    void WarnMissing(std::string_view path) const;
    /// The object below the popup at a path ("" is the popup), or null.
    GameObject* Child(std::string_view path) const;
    /// Destroys everything under the object at the path. Destruction waits for the frame's end;
    /// the old objects leave the layout and give up their names at once.
    void DestroyChildren(std::string_view path);
    template <typename T>
    T* Find(std::string_view path) const {
        GameObject* o = Child(path);
        return o ? o->GetComponent<T>() : nullptr;
    }
    /// Sets the button's click at the path to run a member of this popup while it lives.
    template <typename Self>
    void OnButton(std::string_view path, void (Self::*action)());

private:
    void EnsureWired();
    void PlaySound();
    Routine OpenRoutine();
    Routine CloseRoutine();
    Routine FadeBackdrop(float seconds);
    /// Of the open popups beside this one, only the one drawn on top keeps its backdrop: stacked
    /// backdrops would darken the screen under them once more for every popup.
    void StackBackdrops();
    /// Another open popup of this layer that stays open.
    bool AnotherOpenBeside() const;

    /// The backdrop's own opacity, given back when it comes on top again.
    float backdropAlpha_ = 0.0f;

    bool wired_ = false;
    RoutineHandle animation_;
};

}  // namespace quillet

#include "engine/ui/Button.h"

namespace quillet {
template <typename Self>
void UIPopup::OnButton(std::string_view path, void (Self::*action)()) {
    auto* button = Find<ui::Button>(path);
    if (!button) {
        WarnMissing(path);
        return;
    }
    Ref<Self> self(static_cast<Self*>(this));
    button->onClick = [self, action] {
        if (Self* s = self.get()) (s->*action)();
    };
}
}  // namespace quillet
