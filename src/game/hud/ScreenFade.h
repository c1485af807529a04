#pragma once

#include "engine/Component.h"

namespace quillet {

/// The full-screen fade of a match's start and end. This base records the requests (headless);
/// the in-game HUD animates them.
class ScreenFade : public Component {
public:
    virtual void FadeIn() { ++fadeIns; }
    virtual void FadeOut() { ++fadeOuts; }
    int fadeIns = 0, fadeOuts = 0;
};

}  // namespace quillet
