#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/AudioSource.h"
#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/SilentAudioDevice.h"
#include "render/audio/ClipLibrary.h"
#include "render/audio/SdlAudioDevice.h"
#include "render/audio/VoiceMixer.h"

namespace quillet::render {
namespace {

// A steady level is easy to read back after the mixer's gains.
ClipLibrary SteadyClips() {
    // The distance rule names the Effect group alone, which is why BGM keeps its level at 60 m in
    // the distance test. At the mixer's 48000 samples a second Steady lasts one second and Short
    // about 21 ms.
    ClipLibrary library;
    std::string error;
    EXPECT_TRUE(library.Load(
        {{"distance",
          {{"groups", {"Effect"}}, {"fullWithin", 5}, {"silentBeyond", 25}, {"floor", 0.2}}},
         {"clips", nlohmann::json::object()}},
        nullptr, error))
        << error;
    library.Add("Steady", std::vector<float>(48000, 0.5f));
    library.Add("Short", std::vector<float>(1000, 0.5f));
    return library;
}

// Both parameters start at 0 dB, a gain of 1, and Master has no volume of its own. A clip
// therefore comes out at its own 0.5 until a test changes a parameter.
AudioMixer GameMixer() {
    AudioMixer mixer;
    std::string error;
    EXPECT_TRUE(mixer.Load(R"({"parameters": {"volume_bgm": 0, "volume_effect": 0},
        "groups": {"Master": {}, "BGM": {"parent": "Master", "volume": "volume_bgm"},
                   "Effect": {"parent": "Master", "volume": "volume_effect"}}})"_json,
                           error));
    return mixer;
}

// Looping is the default so that a level holds over as many blocks as a test renders. The position
// stays unset, and a test that wants distance fills it in.
AudioPlayRequest Request(const char* clip, const char* group, bool loop = true) {
    AudioPlayRequest r;
    r.clip = clip;
    r.group = group;
    r.loop = loop;
    return r;
}

// The level of the last frame of a rendered block, once the volume has settled.
std::pair<float, float> Settled(VoiceMixer& voices) {
    // The buffer is interleaved stereo, two floats a frame, so its last two values are the left
    // and right of the last frame. Each call also moves playback on by 4096 frames, about 85 ms,
    // which is long enough for a volume change to finish and for Short to run out.
    std::vector<float> block(2 * 4096);
    voices.Render(block.data(), 4096);
    return {block[block.size() - 2], block.back()};
}

TEST(VoiceMixer, GroupVolumesScaleTheMixAndChangeWithoutRestarting) {
    VoiceMixer voices(SteadyClips());
    AudioMixer mixer = GameMixer();
    uint64_t music = voices.Play(Request("Steady", "BGM"));
    EXPECT_TRUE(voices.IsPlaying(music));
    std::vector<float> block(2 * 256);
    voices.Render(block.data(), 256);
    EXPECT_EQ(block[0], 0.0f);  // not before the frame's update says how loud

    voices.Update(mixer, std::nullopt);
    EXPECT_FLOAT_EQ(Settled(voices).first, 0.5f);
    // Decibels become a factor of 10^(dB/20) on the clip's 0.5. For -20 that is 0.1, giving 0.05;
    // for -6 it is 0.501, giving 0.2506; -80 leaves 0.00005, which the tolerance counts as zero.
    // Going back to 0 dB last shows that the voice survived the silence.
    const std::pair<float, float> cases[] = {
        {-20.0f, 0.05f}, {-6.0f, 0.2506f}, {-80.0f, 0.0f}, {0.0f, 0.5f}};
    for (auto [db, level] : cases) {
        mixer.SetFloat("volume_bgm", db);
        voices.Update(mixer, std::nullopt);
        auto [left, right] = Settled(voices);
        EXPECT_NEAR(left, level, 1e-3) << db;
        EXPECT_NEAR(right, level, 1e-3) << db;
        EXPECT_TRUE(voices.IsPlaying(music)) << db;
    }
    // The effect parameter leaves music alone, and a source's own volume multiplies in.
    mixer.SetFloat("volume_effect", -80.0f);
    // The first voice still plays at 0.5 and this one adds 0.5 * 0.5, so the sum is 0.75. That is
    // also low enough to pass without the bending that a louder mix gets.
    AudioPlayRequest quiet = Request("Steady", "BGM");
    quiet.volume = 0.5f;
    voices.Play(quiet);
    voices.Update(mixer, std::nullopt);
    EXPECT_NEAR(Settled(voices).first, 0.75f, 1e-3);
}

TEST(VoiceMixer, VoicesEndStopAndFadeWithDistance) {
    VoiceMixer voices(SteadyClips());
    AudioMixer mixer = GameMixer();
    // Started and stopped within one frame: never heard.
    voices.Stop(voices.Play(Request("Steady", "Effect")));
    // An unknown clip still gets a nonzero id, but no voice is made for it. The caller may go on
    // to ask about that id and is told that it isn't playing.
    uint64_t unknown = voices.Play(Request("No Such Clip", "Effect"));
    EXPECT_NE(unknown, 0u);
    EXPECT_FALSE(voices.IsPlaying(unknown));
    EXPECT_EQ(voices.voiceCount(), 0u);

    uint64_t once = voices.Play(Request("Short", "Effect", /*loop=*/false));
    uint64_t looped = voices.Play(Request("Short", "Effect", /*loop=*/true));
    voices.Update(mixer, std::nullopt);
    // The block of 4096 frames is longer than the 1000 samples of Short, so the single play ends
    // inside it while the loop wraps round about four times.
    Settled(voices);
    EXPECT_FALSE(voices.IsPlaying(once));
    EXPECT_TRUE(voices.IsPlaying(looped));
    voices.Stop(looped);
    // The id stops counting as playing at once. The voice itself is checked after one more block,
    // by which time it has reached zero and left the list.
    EXPECT_FALSE(voices.IsPlaying(looped));
    EXPECT_NEAR(Settled(voices).first, 0.0f, 1e-6);
    EXPECT_EQ(voices.voiceCount(), 0u);

    // Effects fade and pan with distance from the listener; music does not.
    struct Case {
        const char* group;
        Vec3 at;
        float left, right;
    };
    // The gain runs from 1 at 5 m down to the floor of 0.2 at 25 m. At 10 m a quarter of the way
    // is gone, so it is 0.2 + 0.8 * 0.75 = 0.8. A source straight to the right keeps that on the
    // right, 0.4, and half of it on the left, 0.2.
    const Case cases[] = {
        {"Effect", Vec3(0, 0, 3), 0.5f, 0.5f},
        {"Effect", Vec3(0, 0, 15), 0.3f, 0.3f},  // halfway from 5 m to 25 m: 0.6
        {"Effect", Vec3(0, 0, 60), 0.1f, 0.1f},  // the floor
        {"Effect", Vec3(10, 0, 0), 0.8f * 0.5f * 0.5f, 0.8f * 0.5f},
        {"BGM", Vec3(0, 0, 60), 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        AudioPlayRequest r = Request("Steady", c.group);
        r.position = c.at;
        uint64_t v = voices.Play(r);
        voices.Update(mixer, Vec3(0.0f));
        auto [left, right] = Settled(voices);
        EXPECT_NEAR(left, c.left, 2e-3) << c.group << " " << c.at.x << "," << c.at.z;
        EXPECT_NEAR(right, c.right, 2e-3) << c.group << " " << c.at.x << "," << c.at.z;
        voices.Stop(v);
        // Renders the stopped voice out, so that its tail doesn't add to the level of the next
        // case.
        Settled(voices);
    }
}

TEST(VoiceMixer, ALoudMixBendsBelowFullScaleInsteadOfClipping) {
    VoiceMixer voices(SteadyClips());
    // Three voices at 0.5 would pass full scale by half. The result has to stay under 1 yet above
    // 0.95, and a fourth voice has to raise it again, so the curve must keep climbing and a plain
    // clamp would fail.
    for (int i = 0; i < 3; ++i) voices.Play(Request("Steady", "BGM"));  // 1.5 in sum
    voices.Update(GameMixer(), std::nullopt);
    float loud = Settled(voices).first;
    EXPECT_LT(loud, 1.0f);
    EXPECT_GT(loud, 0.95f);
    voices.Play(Request("Steady", "BGM"));
    voices.Update(GameMixer(), std::nullopt);
    EXPECT_GT(Settled(voices).first, loud);  // still louder with more, never flat
}

TEST(VoiceMixer, SixteenBitOutputIsTheSameMix) {
    VoiceMixer voices(SteadyClips());
    voices.Play(Request("Steady", "BGM"));
    voices.Update(GameMixer(), std::nullopt);
    std::vector<int16_t> block(2 * 512);
    voices.RenderS16(block.data(), 512);
    // Half of full scale, 0.5 * 32768. The very first sample is already there, so a voice that
    // gets its first volume before any rendering starts at that level with no ramp.
    EXPECT_EQ(block[0], 16384);
    EXPECT_EQ(block.back(), 16384);
}

struct SdlOutput : testing::Test {
    // SDL reads this variable when it opens its audio, so it has to be set before
    // SdlAudioDevice::Open. TearDown removes it again, because the environment outlives the test.
    void UseDriver(const char* driver) { setenv("SDL_AUDIODRIVER", driver, 1); }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
};

TEST_F(SdlOutput, TheDummyDriverOpensAndItsCallbackMixesTheMachinesSounds) {
    UseDriver("dummy");
    std::string note;
    auto opened = SdlAudioDevice::Open(SteadyClips(), &note);
    // The plain pointer is kept because ownership moves into the machine's config below. It stays
    // good as long as the machine lives.
    auto* device = dynamic_cast<SdlAudioDevice*>(opened.get());
    ASSERT_NE(device, nullptr) << note;
    EXPECT_EQ(device->driver(), "dummy");
    EXPECT_NE(note.find("dummy"), std::string::npos) << note;
    device->SetPaused(true);  // the test renders by hand from here

    MachineConfig c;
    c.audioDevice = std::move(opened);
    Machine m(std::move(c));
    m.log().setSink({});
    auto& source = m.CreateObject("Music").AddComponent<AudioSource>();
    source.clip = "Steady";
    source.loop = true;
    source.outputAudioMixerGroup = "BGM";
    source.Play();
    m.Step(0.02);
    EXPECT_TRUE(source.isPlaying());

    auto render = [&] {
        // The device may have settled on float or 16-bit samples, so the block is sized and read
        // to match. Only its second half is averaged, 4096 of 8192 samples, which leaves out the
        // ramp after a volume change.
        std::vector<uint8_t> bytes(4096 * 2 * (device->floatOutput() ? 4 : 2));
        SdlAudioDevice::MixCallback(device, bytes.data(), static_cast<int>(bytes.size()));
        double sum = 0;
        if (device->floatOutput()) {
            const float* f = reinterpret_cast<const float*>(bytes.data());
            for (size_t i = bytes.size() / 8; i < bytes.size() / 4; ++i) sum += std::abs(f[i]);
            return sum / (bytes.size() / 8);
        }
        const int16_t* s = reinterpret_cast<const int16_t*>(bytes.data());
        for (size_t i = bytes.size() / 4; i < bytes.size() / 2; ++i)
            sum += std::abs(s[i]) / 32768.0;
        return sum / (bytes.size() / 4);
    };
    EXPECT_NEAR(render(), 0.5, 0.01);
    ASSERT_TRUE(m.mixer().SetFloat("volume_bgm", -20.0f));
    // A changed parameter reaches the voices with the machine's next step, so each SetFloat is
    // followed by a Step before the block is rendered.
    m.Step(0.02);
    EXPECT_NEAR(render(), 0.05, 0.005);
    ASSERT_TRUE(m.mixer().SetFloat("volume_bgm", -80.0f));
    m.Step(0.02);
    EXPECT_LT(render(), 1e-4);
    source.Stop();
    m.Step(0.02);
    EXPECT_FALSE(source.isPlaying());
}

TEST_F(SdlOutput, WithoutAnOutputTheMachineGetsASilentDeviceThatKnowsTheClips) {
    UseDriver("no-such-driver");
    std::string note;
    // Open hands back a working device even when the driver can't be opened, and the note tells
    // why.
    auto opened = SdlAudioDevice::Open(SteadyClips(), &note);
    auto* silent = dynamic_cast<SilentAudioDevice*>(opened.get());
    ASSERT_NE(silent, nullptr);
    EXPECT_NE(note.find("no audio output"), std::string::npos) << note;

    AudioMixer mixer = GameMixer();
    uint64_t v = silent->Play(Request("Short", "Effect", /*loop=*/false));
    // With no audio thread, time passes through the first argument of Update. After 0.01 s the
    // clip is still running; after 0.03 s in all it is over.
    silent->Update(0.01, mixer);
    EXPECT_TRUE(silent->IsPlaying(v));  // 1000 samples last about 21 ms
    silent->Update(0.02, mixer);
    EXPECT_FALSE(silent->IsPlaying(v));
}

}  // namespace
}  // namespace quillet::render
