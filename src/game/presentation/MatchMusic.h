#pragma once

#include "engine/Component.h"

namespace quillet {

/// Music cues of a match. This base counts them (headless); the sound manager plays them.
class MatchMusic : public Component {
public:
    virtual void PlayLastSeconds() { ++lastSecondsPlayed; }
    int lastSecondsPlayed = 0;
};

}  // namespace quillet
