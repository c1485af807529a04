/*
 * Checks the state that visual components keep for a renderer, without drawing anything. One test
 * reads values that a template set on mesh, line and particle components; the others add a trail
 * or particle systems to plain objects and step the clock in 0.02 s frames. Expected counts and
 * play states follow from the distance moved and the time stepped.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/ParticleSystem.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TrailRenderer.h"

namespace quillet {
namespace {

TEST(RenderData, TemplatesCarryTheirVisuals) {
    Machine m(test::FixtureConfig());
    test::Quiet(m);
    m.content().AddTemplate(
        "Missile", {{"components",
                     {{{"type", "MeshRenderer"}, {"mesh", "capsule"}, {"color", "#FF000080"}},
                      {{"type", "TrailRenderer"}, {"time", 0.5}, {"minVertexDistance", 0.5}},
                      {{"type", "LineRenderer"}, {"positions", {{0, 0, 0}, {0, 0, 2}}}},
                      {{"type", "ParticleSystem"}, {"playOnAwake", false}, {"duration", 0.3}}}}});
    GameObject* missile = m.Instantiate("Missile");
    ASSERT_NE(missile, nullptr);
    auto& mesh = *missile->GetComponent<MeshRenderer>();
    EXPECT_EQ(mesh.primitive(), PrimitiveKind::Capsule);
    // The last two hex digits of the colour are alpha: 0x80 is 128, so the value is 128 / 255,
    // about 0.502.
    EXPECT_NEAR(mesh.GetColor("_Color").a, 128 / 255.0f, 1e-3);
    // Only the name changes here, yet primitive() follows it: a mesh name that is no built-in
    // shape reads as None.
    mesh.mesh = "Heroes/Rabbit";
    EXPECT_EQ(mesh.primitive(), PrimitiveKind::None);
    auto& line = *missile->GetComponent<LineRenderer>();
    EXPECT_EQ(line.positionCount(), 2);
    line.SetPosition(5, {1, 1, 1});  // outside: ignored
    // A negative count is taken as zero and empties the line.
    line.SetPositionCount(-3);
    EXPECT_EQ(line.positionCount(), 0);
    EXPECT_FALSE(missile->GetComponent<ParticleSystem>()->isPlaying());
}

TEST(RenderData, TrailsDropPointsAsTheyMoveForgetOldOnesAndClear) {
    Machine m(test::FixtureConfig());
    test::Quiet(m);
    GameObject& o = m.CreateObject("Missile");
    auto& trail = o.AddComponent<TrailRenderer>();
    trail.time = 0.5f;
    trail.minVertexDistance = 0.5f;
    // Each frame moves 0.25 and a point needs 0.5, so ten frames leave five points. They span only
    // 0.2 s, less than the trail's 0.5 s, so none has expired yet.
    for (int i = 0; i < 10; ++i) {
        o.transform().Translate({0.25f, 0, 0});  // a point every other frame
        m.Step(0.02);
    }
    EXPECT_EQ(trail.positionCount(), 5);
    // Thirty frames are 0.6 s, longer than the 0.5 s a point lives, yet one point remains until
    // Clear removes it.
    for (int i = 0; i < 30; ++i) m.Step(0.02);  // standing still, the old points age out
    EXPECT_EQ(trail.positionCount(), 1);
    trail.Clear();
    EXPECT_EQ(trail.positionCount(), 0);
}

TEST(RenderData, ParticleSystemsPlayForTheirDurationUnlessLooping) {
    Machine m(test::FixtureConfig());
    test::Quiet(m);
    auto& once = m.CreateObject("Spark").AddComponent<ParticleSystem>();
    once.duration = 0.3f;
    auto& looped = m.CreateObject("Smoke").AddComponent<ParticleSystem>();
    looped.loop = true;
    EXPECT_TRUE(once.isPlaying() && looped.isPlaying());  // playOnAwake
    // Ten frames bring the clock to 0.2 s, inside the 0.3 s duration; the next ten bring it to 0.4
    // s, past it. Only the looping system is still playing then.
    for (int i = 0; i < 10; ++i) m.Step(0.02);
    EXPECT_TRUE(once.isPlaying());
    for (int i = 0; i < 10; ++i) m.Step(0.02);
    EXPECT_FALSE(once.isPlaying());
    EXPECT_TRUE(looped.isPlaying());
    looped.Stop();
    EXPECT_TRUE(looped.isStopped());
    // Playing again restarts the time at zero. The count is 2 because the automatic play on awake
    // was the first.
    once.Play();
    EXPECT_EQ(once.time(), 0.0f);
    EXPECT_EQ(once.playCount(), 2);
}

}  // namespace
}  // namespace quillet
