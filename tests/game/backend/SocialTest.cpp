/*
 * Tests the social sign-in manager against a local games service that can be told how to answer.
 * Identity and achievement progress are kept in the device's data folder, so a second device
 * pointed at the same folder acts as a later run. Achievements need an authenticated player, so
 * the tests sign in before they expect progress.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "AccountWorld.h"

namespace quillet::test {
namespace {

// Two flags, so that a callback that never came (answered false) can be told from a refusal
// (answered true, ok false).
struct SignInResult {
    bool answered = false;
    bool ok = false;
};

SignInResult SignIn(SocialPlatformManager& social) {
    SignInResult r;
    // The lambdas write to r by reference, so they must run before this returns; a service that
    // answers later would need waiting for.
    social.LoginSocialService([&] { r.answered = r.ok = true; }, [&] { r.answered = true; });
    return r;  // the local service answers inside the call
}

TEST(Social, SignInKeepsOneIdentityPerDataFolder) {
    AccountWorld world;
    auto phone = world.NewDevice(Phone("social-phone"));
    SocialPlatformManager& social = *phone->social;
    EXPECT_TRUE(phone->games->IsActive()) << "activated when the manager wakes";
    EXPECT_FALSE(social.IsAuthenticated());
    EXPECT_EQ(social.UserId(), "");

    SignInResult first = SignIn(social);
    ASSERT_TRUE(first.answered && first.ok);
    ASSERT_TRUE(social.IsAuthenticated());
    const std::string id = social.UserId();
    EXPECT_FALSE(id.empty());
    EXPECT_FALSE(phone->Logged(id)) << "the user id is a sign-in key";
    EXPECT_TRUE(phone->Logged("   >>>>>> authenticated: True"));
    EXPECT_EQ(phone->games->Progress(social.logInAchievementId), 100.0);

    // Signed in already: answered without asking the service, which would refuse now.
    phone->games->SetSignInOutcome(social::SignInOutcome::Fail);
    EXPECT_TRUE(SignIn(social).ok);

    // The same folder on another run is the same player.
    auto rerun = world.NewDevice(Phone("social-phone").DataIn(phone->dataFolder));
    ASSERT_TRUE(SignIn(*rerun->social).ok);
    EXPECT_EQ(rerun->social->UserId(), id);
    // Read through a new service object, so the progress must have come from the folder.
    EXPECT_EQ(rerun->games->Progress(social.logInAchievementId), 100.0);
}

TEST(Social, FailuresAndUnauthenticatedSuccesses) {
    AccountWorld world;
    auto refused = world.NewDevice(Phone("refused"));
    refused->games->SetSignInOutcome(social::SignInOutcome::Fail);
    SignInResult r = SignIn(*refused->social);
    EXPECT_TRUE(r.answered);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(refused->social->IsAuthenticated());

    // Success without a player: the caller falls back to the device id.
    auto anonymous = world.NewDevice(Phone("anonymous"));
    anonymous->games->SetSignInOutcome(social::SignInOutcome::SucceedUnauthenticated);
    // ok says that the service reported success, not that there is a player; IsAuthenticated
    // decides that.
    EXPECT_TRUE(SignIn(*anonymous->social).ok);
    EXPECT_FALSE(anonymous->social->IsAuthenticated());
    EXPECT_EQ(anonymous->social->UserId(), "");
    anonymous->social->CompleteAchievement(AchievemenType::BOX_OPEN);
    EXPECT_EQ(anonymous->games->Progress(anonymous->social->boxOpenAchievementId), 0.0);
    EXPECT_FALSE(std::filesystem::exists(anonymous->dataFolder / "games_service.json"));

    // A damaged identity is never replaced by a new one.
    auto damaged = world.NewDevice(Phone("damaged"));
    std::filesystem::create_directories(damaged->dataFolder);
    const auto file = damaged->dataFolder / "games_service.json";
    // The temporary stream is closed at the end of this statement, so the cut-off JSON is on disk
    // before the sign-in reads it.
    std::ofstream(file) << "{\"userId\": 42";
    EXPECT_FALSE(SignIn(*damaged->social).ok);
    EXPECT_NE(damaged->games->lastError().find("kept as it is"), std::string::npos);
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"userId\": 42");
}

TEST(Social, AchievementsCompleteOnlyForKnownTypes) {
    AccountWorld world;
    auto phone = world.NewDevice(Phone("achiever"));
    SocialPlatformManager& social = *phone->social;
    social.CompleteAchievement(AchievemenType::RESULT_2);  // not signed in: nothing
    ASSERT_TRUE(SignIn(social).ok);
    // Checked before the next call: the early attempt must not have been saved up and applied at
    // sign-in.
    EXPECT_EQ(phone->games->Progress(social.result2AchievementId), 0.0);
    social.CompleteAchievement(AchievemenType::RESULT_2);
    social.CompleteAchievement(static_cast<AchievemenType>(9));
    EXPECT_EQ(phone->games->Progress(social.result2AchievementId), 100.0);
    // The sign-in achievement is left out because signing in completes it.
    for (const auto* id :
         {&social.result1AchievementId, &social.result3AchievementId, &social.boxOpenAchievementId})
        EXPECT_EQ(phone->games->Progress(*id), 0.0) << *id;
}

}  // namespace
}  // namespace quillet::test
