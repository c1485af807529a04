#pragma once

#include "engine/Component.h"

namespace quillet {

/// Plays the lobby's buttons until the lobby screens exist: once the lobby's controller has
/// signed in and its report is done, takes the name of the machine's MatchRequest when the
/// account has none, then starts the next match of the request through the controller.
class OutgameStandIn : public Component {
public:
    void Update() override;

    /// Signed in, named and the report done: the lobby is ready for a match.
    bool signedIn = false;

private:
    Routine StartAfterDelay(float seconds);

    bool naming_ = false;
    bool started_ = false;
};

}  // namespace quillet
