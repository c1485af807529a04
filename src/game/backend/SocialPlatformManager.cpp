/*
 * Looks the games service up anew whenever it is needed instead of storing it, so each use has to
 * cope with its absence. Awake activates the service, LoginSocialService signs the player in, and
 * CompleteAchievement turns an achievement type into the configured id and reports it. The
 * authenticated flag of the service's local user is the shared state that decides whether an id is
 * given out or an achievement is reported.
 */
#include "game/backend/SocialPlatformManager.h"

#include "engine/Machine.h"
#include "services/social/GamesService.h"

namespace quillet {

SocialPlatformManager* SocialPlatformManager::Instance(Machine& machine) {
    return machine.Instance<SocialPlatformManager>();
}

social::GamesService* SocialPlatformManager::Service() const {
    return machine().services().Get<social::GamesService>();
}

void SocialPlatformManager::Awake() {
    if (auto* service = Service())
        service->Activate();
    else
        machine().log().Warning("SocialPlatformManager.Awake: no games service on this device");
}

bool SocialPlatformManager::IsAuthenticated() const {
    auto* service = Service();
    return service && service->localUser().authenticated;
}

std::string SocialPlatformManager::UserId() const {
    return IsAuthenticated() ? Service()->localUser().id : std::string();
}

void SocialPlatformManager::LoginSocialService(std::function<void()> onSuccess,
                                               std::function<void()> onFailure) {
    auto* service = Service();
    if (!service) {
        machine().log().Warning("SocialPlatformManager.LoginSocialService: no games service");
        if (onFailure) onFailure();
        return;
    }
    // A player already signed in gets onSuccess before this method returns, with no new sign-in
    // and no LOG_IN report.
    if (service->localUser().authenticated) {
        if (onSuccess) onSuccess();
        return;
    }
    Ref<SocialPlatformManager> self(this);
    service->Authenticate(
        [self, onSuccess = std::move(onSuccess), onFailure = std::move(onFailure)](bool success) {
            if (!self) return;
            Log& log = self->machine().log();
            const bool authenticated = self->IsAuthenticated();
            log.Info("SocialPlatformManager.LoginSocialService");
            log.Info(std::string(Log::kDetail) + "Sucesss: " + (success ? "True" : "False"));
            log.Info(std::string(Log::kDetail) +
                     "authenticated: " + (authenticated ? "True" : "False"));
            // The service's answer and its user state are checked separately: success without an
            // authenticated user still runs onSuccess but completes no achievement.
            if (success && authenticated) self->CompleteAchievement(AchievemenType::LOG_IN);
            if (success) {
                if (onSuccess) onSuccess();
            } else if (onFailure) {
                onFailure();
            }
        });
}

// Returns a pointer to this component's own field, so it must not outlive the component. A value
// outside the enumeration gives null, which CompleteAchievement checks.
const std::string* SocialPlatformManager::AchievementId(AchievemenType type) const {
    switch (type) {
        case AchievemenType::LOG_IN:
            return &logInAchievementId;
        case AchievemenType::RESULT_1:
            return &result1AchievementId;
        case AchievemenType::RESULT_2:
            return &result2AchievementId;
        case AchievemenType::RESULT_3:
            return &result3AchievementId;
        case AchievemenType::BOX_OPEN:
            return &boxOpenAchievementId;
    }
    return nullptr;
}

void SocialPlatformManager::CompleteAchievement(AchievemenType achievementType) {
    const std::string* id = AchievementId(achievementType);
    auto* service = Service();
    if (!id || !service || !service->localUser().authenticated) return;
    service->ReportProgress(*id, 100.0, {});
}

}  // namespace quillet
