#pragma once

#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// A tab strip inside a popup: pressing tab i shows content panel i alone. The chosen tab wears
/// `unSelecteedColor` as its background and `selectedColor` on its label and icon; the others wear
/// `selectedColor` as background with a white label and icon.
///
/// `tabButtons` and `tabContents` are paths below this object, index-aligned. A tab button object
/// carries the Button and its background Image; its label is the Text on its child "Label", its
/// icon the Image on its child "Icon" (either may be missing).
class UITab : public Component {
public:
    Color selectedColor = {0.133f, 0.639f, 0.353f, 1.0f};
    Color unSelecteedColor = {0.059f, 0.090f, 0.165f, 1.0f};
    std::vector<std::string> tabButtons;
    std::vector<std::string> tabContents;

    static void Describe(Fields<UITab>& f) {
        f.add("selectedColor", &UITab::selectedColor)
            .add("unSelecteedColor", &UITab::unSelecteedColor)
            .add("tabButtons", &UITab::tabButtons)
            .add("tabContents", &UITab::tabContents);
    }

    void Awake() override;
    /// Shows tab `buttonId` (zero-based); popups call it to preselect one as they open.
    void OnTabButton(int buttonId);
    /// The tab shown last, -1 before any.
    int selected() const { return selected_; }

private:
    void Wire();

    bool wired_ = false;
    int selected_ = -1;
};

}  // namespace quillet
