#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

namespace ui {
class Image;
}

/// The white flash in front of a popup that opens: it covers fully for `holdTime`, fades out over
/// `fadeTime` in real time (the game's time scale does not slow it), and removes itself.
class Whitecard : public Component {
public:
    /// The flash image, at a path below this object ("" is this object).
    std::string imageToUse;
    float holdTime = 0.25f;
    float fadeTime = 1.0f;

    static void Describe(Fields<Whitecard>& f) {
        f.add("imageToUse", &Whitecard::imageToUse)
            .add("holdTime", &Whitecard::holdTime)
            .add("fadeTime", &Whitecard::fadeTime);
    }

    void Start() override;

private:
    ui::Image* image() const;
    Routine Flash();
    Routine Fade();
};

}  // namespace quillet
