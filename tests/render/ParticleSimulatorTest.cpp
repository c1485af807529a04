#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/ParticleSystem.h"
#include "render/ParticleSimulator.h"

namespace quillet::render {
namespace {

struct Effect {
    Machine m;
    ParticleSystem* ps = nullptr;
    explicit Effect(Vec3 at = {0, 2, 0}) {
        GameObject& o = m.CreateObject("Spark");
        o.transform().setPosition(at);
        ps = &o.AddComponent<ParticleSystem>();
        ps->Stop();  // it played on awake; each test plays it when it wants
        ps->rateOverTime = 0;
        ps->burstCount = 12;
        ps->startLifetime = 0.5f;
        ps->startSpeed = 2;
        ps->shapeRadius = 0;
        ps->duration = 1;
    }
    std::vector<Sprite> Frame(ParticleSimulator& sim, double dt) {
        m.Step(dt);
        now += dt;
        std::vector<Sprite> out;
        sim.Simulate({ps}, now, out);
        return out;
    }
    double now = 0;
};

TEST(ParticleSimulator, BurstFliesOutAndDiesAndPlayStartsAgain) {
    Effect e;
    ParticleSimulator sim;
    EXPECT_TRUE(e.Frame(sim, 0.1).empty());  // not played yet

    e.ps->Play();
    std::vector<Sprite> first = e.Frame(sim, 0.1);
    ASSERT_EQ(first.size(), 12u);
    float age = e.ps->time();
    for (const Sprite& s : first)
        EXPECT_NEAR(glm::distance(s.position, Vec3(0, 2, 0)), 2 * age, 1e-3f);

    for (int i = 0; i < 5; ++i) e.Frame(sim, 0.1);
    EXPECT_TRUE(e.Frame(sim, 0.1).empty());  // older than their lifetime

    e.ps->Play();
    EXPECT_EQ(e.Frame(sim, 0.1).size(), 12u);
}

TEST(ParticleSimulator, RateGravityAndTheSameFramesGiveTheSameParticles) {
    Effect a, b;
    for (Effect* e : {&a, &b}) {
        e->ps->burstCount = 0;
        e->ps->rateOverTime = 20;
        e->ps->startLifetime = 10;
        e->ps->startSpeed = 0;
        e->ps->gravityModifier = 1;
        e->ps->loop = true;
        e->ps->Play();
    }
    ParticleSimulator simA, simB;
    std::vector<Sprite> sa, sb;
    for (int i = 0; i < 30; ++i) {
        sa = a.Frame(simA, 1.0 / 30);
        sb = b.Frame(simB, 1.0 / 30);
    }
    EXPECT_NEAR(static_cast<float>(sa.size()), 20.0f, 1.0f);
    ASSERT_EQ(sa.size(), sb.size());
    for (size_t i = 0; i < sa.size(); ++i) {
        EXPECT_EQ(sa[i].position, sb[i].position);
        EXPECT_LE(sa[i].position.y, 2.0f);
    }
    // The first one was due at 1/20 s (given out within the frame after) and has fallen since.
    float fallen = a.ps->time() - 0.05f;
    EXPECT_NEAR(sa.front().position.y, 2.0f - 0.5f * 9.81f * fallen * fallen, 0.4f);

    // Stopped, they live out their lifetime on the window's clock but no new ones come.
    a.ps->Stop();
    size_t before = a.Frame(simA, 1.0 / 30).size();
    EXPECT_EQ(a.Frame(simA, 1.0 / 30).size(), before);
    EXPECT_EQ(simA.trackedSystems(), 1u);
    std::vector<Sprite> none;
    simA.Simulate({}, a.now + 0.1, none);
    EXPECT_EQ(simA.trackedSystems(), 0u);  // not drawn any more: forgotten
}

}  // namespace
}  // namespace quillet::render
