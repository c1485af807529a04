/*
 * Checks that the camera option component switches a vignette off on Android and leaves it on for
 * desktop and iOS. The performance manager gets a frame before the cameras exist, so the
 * platform's profile is settled when the options read it.
 */
#include <gtest/gtest.h>

#include "engine/DisplaySettings.h"
#include "engine/Machine.h"
#include "engine/render/Vignette.h"
#include "game/GameComponents.h"
#include "game/presentation/ImageEffectOptions.h"
#include "game/presentation/PerformanceManager.h"

namespace quillet {
namespace {

TEST(ImageEffects, TheCameraLosesItsVignetteOnlyWhereTheProfileSaysSo) {
    for (Platform platform : {Platform::Desktop, Platform::IOS, Platform::Android}) {
        MachineConfig c;
        c.device.platform = platform;
        Machine m(std::move(c));
        m.log().setSink({});
        m.CreateObject("Managers").AddComponent<PerformanceManager>();
        m.Step(0.02);
        // One camera names its vignette, the other relies on the one beside it.
        GameObject& effects = m.CreateObject("Post Effects");
        auto& named = effects.AddComponent<Vignette>();
        GameObject& camera = m.CreateObject("Main Camera");
        auto& own = camera.AddComponent<Vignette>();
        camera.AddComponent<ImageEffectOptions>();
        // This camera has no vignette of its own, so only the reference can lead it to the one on
        // the other object.
        m.CreateObject("Other Camera").AddComponent<ImageEffectOptions>().vignettingEffect = named;
        m.Step(0.02);
        const bool kept = platform != Platform::Android;
        EXPECT_EQ(own.enabled(), kept) << static_cast<int>(platform);
        EXPECT_EQ(named.enabled(), kept) << static_cast<int>(platform);
    }
}

}  // namespace
}  // namespace quillet
