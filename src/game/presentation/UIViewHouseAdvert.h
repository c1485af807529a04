#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// Draws the house advert network's card while one shows: a full-screen canvas with the hero's
/// thumbnail (or the mode's icon), its name, its line, the seconds left and a close button that
/// ends the advert early. Lives on the persistent managers, so it covers the lobby and the match.
class UIViewHouseAdvert : public Component {
public:
    /// The tree (content/ui) built under this object as it wakes.
    std::string canvasTree = "House Advert Canvas";

    static constexpr const char* kTitle = "Card/Title";
    static constexpr const char* kLine = "Card/Line";
    static constexpr const char* kCountdown = "Card/Countdown/Seconds";
    static constexpr const char* kPicture = "Card/Picture/Hero";
    static constexpr const char* kModeIcon = "Card/Picture/Mode";
    static constexpr const char* kClose = "Card/Close";

    static void Describe(Fields<UIViewHouseAdvert>& f) {
        f.add("canvasTree", &UIViewHouseAdvert::canvasTree);
    }

    void Awake() override;
    void LateUpdate() override;

    /// The card's canvas (built at Awake), or null.
    GameObject* canvas() const;

private:
    void Fill(const std::string& titleKey, const std::string& lineKey);
    Ref<GameObject> canvas_;
    std::string shownTitle_;
};

}  // namespace quillet
