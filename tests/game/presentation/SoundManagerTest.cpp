/*
 * Checks which music track sounds and how loud music and effects are, seen from the mixer and from
 * a silent audio device that records what it is asked to play. The Sound fixture builds the
 * managers with a stored music option and runs one frame. An option changed by a test reaches the
 * mixer in the next frame, so a step follows each change, while the direct volume calls act at
 * once. The last test enters a match and checks the map's music and the change to the track of the
 * last thirty seconds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MatchTestSupport.h"
#include "engine/MemoryPrefs.h"
#include "engine/audio/SilentAudioDevice.h"
#include "game/flow/OptionManager.h"
#include "game/presentation/SoundManager.h"

namespace quillet {
namespace {

struct Sound : testing::Test {
    std::unique_ptr<Machine> m;
    SoundManager* sound = nullptr;
    OptionManager* options = nullptr;

    void Make(int storedBgm = 1) {
        MachineConfig c;
        auto prefs = std::make_unique<MemoryPrefs>();
        // Stored before the machine exists, so the option manager already finds it when it starts.
        prefs->SetInt(OptionManager::kBgmKey, storedBgm);
        c.prefs = std::move(prefs);
        m = std::make_unique<Machine>(std::move(c));
        m->log().setSink({});
        RegisterGameComponents(m->content().registry());
        GameObject* managers = m->Instantiate("Managers");
        ASSERT_NE(managers, nullptr);
        sound = SoundManager::Instance(*m);
        options = OptionManager::Instance(*m);
        ASSERT_NE(sound, nullptr);
        ASSERT_NE(options, nullptr);
        ASSERT_EQ(sound->bgmForMaps.size(), 2u);
        m->Step(0.02);
    }
    SilentAudioDevice& device() { return dynamic_cast<SilentAudioDevice&>(m->audio()); }
    float Db(const char* parameter) {
        // Starts above the range of -80 to 0 that the tests expect, so a failed read cannot pass
        // for a real level.
        float db = 1.0f;
        EXPECT_TRUE(m->mixer().GetFloat(parameter, db)) << parameter;
        return db;
    }
    // The clips sounding now, in the order they started.
    std::vector<std::string> Playing() {
        std::vector<std::string> out;
        // The device keeps ended clips in its list too; a negative end time marks one that still
        // runs.
        for (auto& p : device().played())
            if (p.endedAt < 0) out.push_back(p.request.clip);
        return out;
    }
};

TEST_F(Sound, MusicOffSilencesTheNextFrameAndOnRestoresFullVolumeWithoutRestarting) {
    Make();
    sound->PlayBGMforMain();
    m->Step(0.02);
    ASSERT_EQ(Playing(), std::vector<std::string>{sound->bgmMain->clip});
    EXPECT_EQ(Db(SoundManager::kBgmVolume), 0.0f);

    options->SetIsBGMOn(false);
    m->Step(0.02);
    EXPECT_EQ(Db(SoundManager::kBgmVolume), -80.0f);
    EXPECT_EQ(device().played().back().gainDb, -80.0f);  // the device heard it in that frame
    // The track runs on in silence. That is why switching music on again needs no new start: the
    // play count stays at 1 and the device sees no second clip.
    EXPECT_TRUE(sound->bgmMain->isPlaying());
    EXPECT_EQ(Db(SoundManager::kEffectVolume), 0.0f);

    options->SetIsBGMOn(true);
    m->Step(0.02);
    EXPECT_EQ(Db(SoundManager::kBgmVolume), 0.0f);
    EXPECT_EQ(sound->bgmMain->playCount(), 1);
    EXPECT_EQ(device().played().size(), 1u);

    // Effects follow their own option into their own parameter.
    options->SetIsSoundOn(false);
    m->Step(0.02);
    EXPECT_EQ(Db(SoundManager::kEffectVolume), -80.0f);
    EXPECT_EQ(Db(SoundManager::kBgmVolume), 0.0f);
    options->SetIsSoundOn(true);
    m->Step(0.02);
    EXPECT_EQ(Db(SoundManager::kEffectVolume), 0.0f);
}

TEST_F(Sound, AnOptionOffAtStartAppliesInTheFirstFrame) {
    Make(/*storedBgm=*/2);  // only 1 reads as on
    EXPECT_FALSE(options->IsBGMOn());
    // No step is needed here, since the frame run by Make has already applied the stored option.
    EXPECT_EQ(Db(SoundManager::kBgmVolume), -80.0f);
    EXPECT_EQ(Db(SoundManager::kEffectVolume), 0.0f);
}

TEST_F(Sound, EachTrackStopsTheOthersAndNothingStartsWhileMusicIsOff) {
    Make();
    sound->PlayBGMforMain();
    sound->PlayBGMforMaps(1);
    m->Step(0.02);
    // The main track was started and replaced without a frame in between, and still only the later
    // one sounds.
    EXPECT_EQ(Playing(), std::vector<std::string>{sound->bgmForMaps[1]->clip});
    sound->PlayBGMfor30();
    m->Step(0.02);
    EXPECT_EQ(Playing(), std::vector<std::string>{sound->bgm30->clip});

    // A map without music of its own stops the music instead of failing.
    sound->PlayBGMforMaps(7);
    // There are two map tracks, so the valid indices are 0 and 1, and these two calls miss them on
    // either side.
    sound->PlayBGMforMaps(-1);
    m->Step(0.02);
    EXPECT_TRUE(Playing().empty());

    sound->PlayBGMforMain();
    options->SetIsBGMOn(false);
    // Switching the option off would leave the main track running in silence. This request is what
    // stops it, and it starts nothing in its place.
    sound->PlayBGMforMaps(0);
    m->Step(0.02);
    EXPECT_TRUE(Playing().empty());
    EXPECT_EQ(device().PlayCount(sound->bgmForMaps[0]->clip), 0);
    sound->PlayBGMfor30();
    m->Step(0.02);
    EXPECT_TRUE(Playing().empty());
}

TEST_F(Sound, VolumesMapOntoMinus80To0Decibels) {
    Make();
    // The volume is held between 0 and 1 and then becomes volume * 80 - 80, so 0.25 gives 20 - 80
    // = -60. Values outside the range land on the nearer end, and NaN counts as silence.
    const std::pair<float, float> cases[] = {{0.0f, -80.0f},
                                             {0.25f, -60.0f},
                                             {0.5f, -40.0f},
                                             {1.0f, 0.0f},
                                             {-1.0f, -80.0f},
                                             {3.0f, 0.0f},
                                             {std::numeric_limits<float>::quiet_NaN(), -80.0f}};
    for (auto [volume, db] : cases) {
        sound->SetBGMVolume(volume);
        EXPECT_FLOAT_EQ(Db(SoundManager::kBgmVolume), db) << volume;
    }
    sound->SetEffectVolume(0.25f);
    EXPECT_FLOAT_EQ(Db(SoundManager::kEffectVolume), -60.0f);
}

struct MatchMusic : testing::Test, test::MatchWorld {};

TEST_F(MatchMusic, TheMapPlaysItsMusicAndTheLastThirtySecondsTheirs) {
    Build(1, GameplayModeType::F4A_DEATHMATCH);
    ASSERT_TRUE(EnterAndWait(0));
    Machine& m = world->machine(0);
    auto* sound = SoundManager::Instance(m);
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->bgmForMaps[0]->isPlaying());
    EXPECT_FALSE(sound->bgmMain->isPlaying());

    // Two seconds before the last thirty.
    auto* timer = TimeController::Instance(m);
    // Moves the end of the fight so that 32 seconds show, whatever showed before: from 100 it adds
    // 32 - 100 = -68.
    timer->rumbleFightTime += 32 - timer->CalcTimeToShow();
    // The change is due after two seconds, well within the five allowed. Stepping stops as soon as
    // the track plays, so the timer still shows 30 below.
    ASSERT_TRUE(world->StepUntil([&] { return sound->bgm30->isPlaying(); }, 5));
    EXPECT_FALSE(sound->bgmForMaps[0]->isPlaying());
    EXPECT_EQ(TimeController::Instance(m)->CalcTimeToShow(), 30);
}

}  // namespace
}  // namespace quillet
