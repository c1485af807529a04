#pragma once

#include <map>
#include <string>
#include <string_view>

#include "engine/DataPaths.h"
#include "services/social/GamesService.h"

namespace quillet::social {

/// How the stand-in answers a sign-in (tests choose the other answers).
enum class SignInOutcome {
    Succeed,                 ///< authenticates the device's player
    Fail,                    ///< answers failure
    SucceedUnauthenticated,  ///< answers success but leaves the player unauthenticated
};

/// The games service of a device without one: the player's identity and achievements live in one
/// file of the user's data folder, made at the first sign-in. Answers inside the call. A damaged
/// file is never overwritten: sign-in fails with the reason until the file is repaired.
class LocalGamesService final : public GamesService {
public:
    static constexpr std::string_view kFileName = "games_service.json";

    explicit LocalGamesService(DataPaths paths, SignInOutcome outcome = SignInOutcome::Succeed);

    void Activate() override { active_ = true; }
    bool IsActive() const override { return active_; }
    const LocalUser& localUser() const override { return user_; }
    void Authenticate(std::function<void(bool success)> done) override;
    void ReportProgress(const std::string& achievementId, double progress,
                        std::function<void(bool accepted)> done) override;

    void SetSignInOutcome(SignInOutcome outcome) { outcome_ = outcome; }
    /// Recorded progress of an achievement, 0 when none.
    double Progress(const std::string& achievementId) const;
    /// Why the last sign-in or report failed; empty after a success.
    const std::string& lastError() const { return lastError_; }

private:
    bool LoadOrCreate();
    bool Save();

    DataPaths paths_;
    SignInOutcome outcome_;
    bool active_ = false;
    LocalUser user_;
    std::map<std::string, double> achievements_;
    std::string lastError_;
};

}  // namespace quillet::social
