/*
 * Checks audio sources and the mixer without sound, by reading what a SilentAudioDevice recorded.
 * The fixture owns a Machine, and time moves only when a test steps it, so clip lengths can be
 * checked exactly. A source hands its clip and group to the device on Play, and the mixer supplies
 * the gain from the volumes of the group and its parents.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/AudioSource.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/SilentAudioDevice.h"

namespace quillet {
namespace {

// The fixture content has clip lengths (Shot 0.5 s, Theme 30 s) and a mixer with Master, BGM
// and Effect groups.
struct Audio : testing::Test {
    Machine m{test::FixtureConfig()};
    SilentAudioDevice* device = nullptr;
    void SetUp() override {
        test::Quiet(m);
        // The tests need this device's record of plays. With another kind the cast gives null, and
        // the fatal assertion keeps the test body from running.
        device = dynamic_cast<SilentAudioDevice*>(&m.audio());
        ASSERT_NE(device, nullptr);
    }
    AudioSource& Source(const std::string& clip, bool loop, const std::string& group = "") {
        auto& s = m.CreateObject(clip).AddComponent<AudioSource>();
        s.clip = clip;
        s.loop = loop;
        s.outputAudioMixerGroup = group;
        return s;
    }
    void Seconds(double s) {
        // Fifty steps of 0.02 s make a second. Adding 0.5 rounds to the nearest step, so a product
        // just under a whole number doesn't lose one.
        for (int i = 0; i < static_cast<int>(s * 50 + 0.5); ++i) m.Step(0.02);
    }
};

TEST_F(Audio, SourcesPlayForTheirClipsLengthLoopUntilStoppedAndStopWhenDisabled) {
    AudioSource& shot = Source("Shot", false, "Effect");
    AudioSource& theme = Source("Theme", true, "BGM");
    AudioSource& unknown = Source("Mystery", false);
    shot.Play();
    theme.Play();
    unknown.Play();
    EXPECT_TRUE(shot.isPlaying() && theme.isPlaying() && unknown.isPlaying());
    m.Step(0.02);
    EXPECT_FALSE(unknown.isPlaying());  // no known length: over after one frame
    // Shot lasts 0.5 s: this brings the clock to 0.42 s, and the next call to 0.62 s.
    Seconds(0.4);
    EXPECT_TRUE(shot.isPlaying());
    Seconds(0.2);
    EXPECT_FALSE(shot.isPlaying());
    // Longer than Theme's 30 s, so only looping can keep it playing.
    Seconds(40);
    EXPECT_TRUE(theme.isPlaying());
    shot.Play();
    shot.Play();  // restarts: the first voice stops
    // One play at the start and two just now; the two voices left are Theme and the latest Shot.
    EXPECT_EQ(device->PlayCount("Shot"), 3);
    EXPECT_EQ(device->playing().size(), 2u);
    theme.gameObject().SetActive(false);
    EXPECT_FALSE(theme.isPlaying());
    theme.Play();  // an inactive source plays nothing
    EXPECT_EQ(device->PlayCount("Theme"), 1);
    EXPECT_EQ(device->played().front().request.group, "Effect");
}

TEST_F(Audio, TheMixerTakesDecibelsWithinRangeAndAppliesThemDownTheGroups) {
    AudioMixer& mixer = m.mixer();
    // This gives -60 dB, and Master's -6 below brings BGM to -66.
    EXPECT_TRUE(mixer.SetFloat("volume_bgm", -80 + 80 * 0.25f));
    EXPECT_TRUE(mixer.SetFloat("volume_master", -6.0f));
    EXPECT_TRUE(mixer.SetFloat("volume_effect", -200.0f));  // clamped to silence
    float db = 0;
    ASSERT_TRUE(mixer.GetFloat("volume_effect", db));
    EXPECT_EQ(db, AudioMixer::kMinDb);
    EXPECT_FALSE(mixer.SetFloat("volume_voice", 0.0f));
    // NaN is refused, not clamped, and the -60 set earlier stays.
    EXPECT_FALSE(mixer.SetFloat("volume_bgm", std::nanf("")));
    EXPECT_FLOAT_EQ(mixer.GroupVolumeDb("BGM"), -66.0f);
    // At the floor the gain is exactly zero, not merely a tiny fraction.
    EXPECT_EQ(mixer.GroupGain("Effect"), 0.0f);
    // -6 dB is 10 to the power -6/20, about 0.501.
    EXPECT_NEAR(mixer.GroupGain("Master"), 0.501f, 1e-3);
    EXPECT_EQ(mixer.GroupVolumeDb("Nobody"), 0.0f);

    AudioSource& theme = Source("Theme", true, "BGM");
    theme.Play();
    m.Step(0.02);
    EXPECT_FLOAT_EQ(device->played().back().gainDb, -66.0f);

    std::string error;
    EXPECT_FALSE(mixer.Load(nlohmann::json::parse(
                                R"({"parameters": {"v": 0}, "groups": {"A": {"parent": "B"},
                                    "B": {"parent": "A", "volume": "v"}}})"),
                            error));
    EXPECT_NE(error.find("loop"), std::string::npos);
    // The group refers to a parameter the table never declares.
    EXPECT_FALSE(mixer.Load(nlohmann::json::parse(R"({"groups": {"A": {"volume": "v"}}})"), error));
    EXPECT_FLOAT_EQ(mixer.GroupVolumeDb("BGM"), -66.0f);  // a refused table changes nothing
}

}  // namespace
}  // namespace quillet
