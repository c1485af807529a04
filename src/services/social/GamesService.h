#pragma once

#include <functional>
#include <string>

namespace quillet::social {

/// The player as the games service knows them on this device.
struct LocalUser {
    bool authenticated = false;
    /// Stable per player; a sign-in key, so it is never logged. Empty until authenticated.
    std::string id;
    std::string userName;
};

/// The device's social games service (sign-in and achievements) as the game sees it. Answers
/// arrive on the main thread; an implementation may answer inside the call.
class GamesService {
public:
    virtual ~GamesService() = default;

    /// Makes this service the active social platform of the device.
    virtual void Activate() = 0;
    virtual bool IsActive() const = 0;
    virtual const LocalUser& localUser() const = 0;
    /// Asks the service to authenticate the local user; `done` gets the service's success flag.
    /// A success does not promise an authenticated user: read localUser() afterwards.
    virtual void Authenticate(std::function<void(bool success)> done) = 0;
    /// Reports progress (0 to 100) of the achievement with this identifier; `done` gets whether
    /// the service took it.
    virtual void ReportProgress(const std::string& achievementId, double progress,
                                std::function<void(bool accepted)> done) = 0;
};

}  // namespace quillet::social
