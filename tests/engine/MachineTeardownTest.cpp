/*
 * Checks that objects still alive when a machine is destroyed get their OnDestroy while lookups
 * through that machine still work, and that the layer and mixer tables of the default content
 * load.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"

namespace quillet {
namespace {

struct Manager : Component {};

// Looks things up through the machine as it goes, as game components do in OnDestroy.
struct LooksUpOnDestroy : Component {
    int* destroyed = nullptr;
    void OnDestroy() override {
        machine().Instance<Manager>();
        machine().physics().OverlapSphere(transform().position(), 1.0f);
        ++*destroyed;
    }
};

TEST(MachineTeardown, ObjectsGoWhileTheMachineIsWhole) {
    // Declared outside the machine's scope, because OnDestroy writes through a pointer to it while
    // the machine goes down.
    int destroyed = 0;
    {
        Machine m(test::FixtureConfig());
        test::Quiet(m);
        m.CreateObject("Managers").AddComponent<Manager>();
        for (int i = 0; i < 3; ++i) {
            GameObject& o = m.CreateObject("Crate");
            o.AddComponent<BoxCollider>();
            o.AddComponent<Rigidbody>();
            o.AddComponent<LooksUpOnDestroy>().destroyed = &destroyed;
            // One of the three crates is kept across scene loads, so the count also covers an
            // object that does not go with its scene.
            if (i == 1) m.scenes().DontDestroyOnLoad(o);
        }
        m.Step(0.02);
    }
    EXPECT_EQ(destroyed, 3);
}

TEST(MachineTeardown, TheShippedLayerAndMixerTablesRead) {
    Machine m;  // the real content
    test::Quiet(m);
    std::string error;
    auto table = m.content().ReadJson("layers.json", error);
    ASSERT_TRUE(table) << error;
    Layers layers;
    ASSERT_TRUE(layers.Load(*table, error)) << error;
    EXPECT_EQ(layers.NameToLayer("Character"), 8);
    EXPECT_EQ(layers.NameToLayer("Explosive"), 9);
    EXPECT_EQ(layers.NameToLayer("Ground"), 10);
    // Starts at 1, so the expected 0 can only come from GetFloat writing it.
    float db = 1;
    EXPECT_TRUE(m.mixer().HasGroup("BGM") && m.mixer().HasGroup("Effect"));
    EXPECT_TRUE(m.mixer().GetFloat("volume_effect", db));
    EXPECT_EQ(db, 0.0f);
}

}  // namespace
}  // namespace quillet
