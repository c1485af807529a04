#pragma once

#include <string>

#include "engine/Fields.h"
#include "engine/GameObject.h"

namespace quillet {

namespace ui {
class Image;
}

/// The loading cover's spinner, on the cover itself: each time the cover shows, the spinner is
/// hidden and appears only after `spinnerDelay` seconds of real time, so a short load shows none;
/// while shown it turns once every `turnTime` seconds.
class UIViewLoading : public Component {
public:
    std::string spinnerPath = "Spinner";
    float spinnerDelay = 1.0f;
    float turnTime = 1.0f;

    static void Describe(Fields<UIViewLoading>& f) {
        f.add("spinnerPath", &UIViewLoading::spinnerPath)
            .add("spinnerDelay", &UIViewLoading::spinnerDelay)
            .add("turnTime", &UIViewLoading::turnTime);
    }

    bool spinnerShown() const;

    void OnEnable() override;
    void Update() override;

private:
    ui::Image* Spinner() const;
    double shownFor_ = 0;
};

}  // namespace quillet
