#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Fields.h"
#include "game/backend/AchievemenType.h"

namespace quillet {

namespace social {
class GamesService;
}

/// The game's link to the device's social games service: activates it, signs the player in (the
/// user id becomes the backend identity in the social login mode) and completes achievements.
/// Finds the service in the machine's services; without one every sign-in fails.
class SocialPlatformManager : public Component {
public:
    /// The games service's identifiers of the five achievements (its configuration).
    std::string logInAchievementId = "QLTACH000000000000";
    std::string result1AchievementId = "QLTACH000000000001";
    std::string result2AchievementId = "QLTACH000000000002";
    std::string result3AchievementId = "QLTACH000000000003";
    std::string boxOpenAchievementId = "QLTACH000000000004";

    static void Describe(Fields<SocialPlatformManager>& f) {
        f.add("logInAchievementId", &SocialPlatformManager::logInAchievementId)
            .add("result1AchievementId", &SocialPlatformManager::result1AchievementId)
            .add("result2AchievementId", &SocialPlatformManager::result2AchievementId)
            .add("result3AchievementId", &SocialPlatformManager::result3AchievementId)
            .add("boxOpenAchievementId", &SocialPlatformManager::boxOpenAchievementId);
    }

    static SocialPlatformManager* Instance(Machine& machine);

    void Awake() override;

    /// Signs in to the games service. A success may leave the player unauthenticated: read
    /// IsAuthenticated() afterwards. Completes LOG_IN for an authenticated player.
    void LoginSocialService(std::function<void()> onSuccess, std::function<void()> onFailure);
    /// Marks an achievement fully achieved; the service's answer is not waited for. Values
    /// outside the enumeration and a player not signed in do nothing.
    void CompleteAchievement(AchievemenType achievementType);

    bool IsAuthenticated() const;
    /// The signed-in player's id (the social sign-in key); empty when not authenticated.
    std::string UserId() const;

private:
    social::GamesService* Service() const;
    const std::string* AchievementId(AchievemenType type) const;
};

}  // namespace quillet
