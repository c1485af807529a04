#pragma once

#include "engine/Component.h"

namespace quillet {

/// Plays the machine's MatchRequest in the lobby: the match the lobby's popups chose (they fill
/// the request and release its hold) or the one the command line or the simulator asked for.
/// Once the lobby's controller has signed in and its report is done, a new account gets the
/// request's name through the nickname popup (directly from the backend where the scene has no
/// popup); then the next match of the request starts through the controller.
class MatchRequestPlayer : public Component {
public:
    void Update() override;

    /// Signed in, named and the report done: the lobby is ready for a match.
    bool lobbyReady = false;

private:
    /// Gives the request's name to a new account; true while it is on its way.
    bool Name();
    void Ready();
    Routine StartAfterDelay(float seconds);

    bool naming_ = false;
    bool started_ = false;
};

}  // namespace quillet
