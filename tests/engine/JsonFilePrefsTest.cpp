/*
 * Tests a preference store kept in a JSON file: typed reads and writes, reloading, and what
 * survives failed saves, killed writers and corrupt files. Most tests write through one store and
 * then open another on the same path, so the second one shows what really reached the disk. Saves
 * go through a temporary file, and several tests put something at that path to stand for a crash
 * or an obstacle. The log is captured because a corrupt file must also be warned about.
 */
#include "engine/JsonFilePrefs.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, which the check on files moved aside depends on.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class JsonFilePrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        log.setSink({});
        log.setCapture(true);
        // The process id and test name together give each test its own folder, even when tests run
        // in parallel processes.
        folder = fs::temp_directory_path() /
                 fmt::format("quillet-prefs-{}-{}", ::getpid(),
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        file = folder / "prefs.json";
    }
    void TearDown() override { fs::remove_all(folder); }

    void WriteRaw(const fs::path& path, const std::string& text) {
        // The unnamed stream is closed at the end of the statement, so the text is on file before
        // a store opens it.
        std::ofstream(path, std::ios::binary) << text;
    }

    Log log;
    fs::path folder;
    fs::path file;
};

// The same contract for the in-memory store and the file store.
void CheckStoreContract(PrefsStore& prefs) {
    // The store must start without this key, since the first checks expect the defaults.
    EXPECT_FALSE(prefs.Has("option_is_bgm_on"));
    EXPECT_EQ(prefs.GetInt("option_is_bgm_on", 1), 1);
    prefs.SetInt("option_is_bgm_on", 0);
    EXPECT_TRUE(prefs.Has("option_is_bgm_on"));
    EXPECT_EQ(prefs.GetInt("option_is_bgm_on", 1), 0);
    // A key of the other kind reads as the default.
    EXPECT_EQ(prefs.GetString("option_is_bgm_on", "none"), "none");
    // Setting a string replaces the number under the same key. The text "1" is not converted, so
    // GetInt gives its default, 7.
    prefs.SetString("option_is_bgm_on", "1");
    EXPECT_EQ(prefs.GetInt("option_is_bgm_on", 7), 7);
    EXPECT_EQ(prefs.GetString("option_is_bgm_on"), "1");
    prefs.Delete("option_is_bgm_on");
    // Deleting a key that was never set does nothing, and the Save below still succeeds.
    prefs.Delete("never_set");
    EXPECT_FALSE(prefs.Has("option_is_bgm_on"));
    EXPECT_TRUE(prefs.Save().ok());
}

TEST_F(JsonFilePrefsTest, BothStoresKeepTheContract) {
    MemoryPrefs memory;
    CheckStoreContract(memory);
    JsonFilePrefs onFile(file, log);
    CheckStoreContract(onFile);
}

TEST_F(JsonFilePrefsTest, KindsSurviveAReload) {
    {
        JsonFilePrefs prefs(file, log);
        EXPECT_EQ(prefs.loadState(), PrefsLoadState::Fresh);
        prefs.SetInt("option_server_mode", 4);
        // The lowest 32-bit value checks that the whole negative range survives the trip through
        // JSON.
        prefs.SetInt("lowest", std::numeric_limits<std::int32_t>::min());
        prefs.SetString("option_language_type", "zh_chs");
        prefs.SetString("looks_like_a_number", "5");
        prefs.SetString("friend_battle_previous_nickname", "탐험가 😀");
        // The byte 0xff is not valid UTF-8, which JSON text must be. After the reload it reads as
        // U+FFFD, the bytes EF BF BD, and the rest of the string and the save are unharmed.
        prefs.SetString("bad_utf8", "a\xff");
        ASSERT_TRUE(prefs.Save().ok());
        // Set after the last Save, so it can reach the file only through the destructor at the end
        // of this block.
        prefs.SetInt("saved_by_destructor", 1);
    }
    JsonFilePrefs prefs(file, log);
    EXPECT_EQ(prefs.loadState(), PrefsLoadState::Loaded);
    EXPECT_EQ(prefs.GetInt("option_server_mode"), 4);
    EXPECT_EQ(prefs.GetInt("lowest"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(prefs.GetString("option_language_type"), "zh_chs");
    EXPECT_EQ(prefs.GetString("looks_like_a_number"), "5");
    // The kind is stored with the value: "5" written as a string does not come back as a number.
    EXPECT_EQ(prefs.GetInt("looks_like_a_number", -1), -1);
    EXPECT_EQ(prefs.GetString("option_server_mode", "x"), "x");
    EXPECT_EQ(prefs.GetString("friend_battle_previous_nickname"), "탐험가 😀");
    EXPECT_EQ(prefs.GetString("bad_utf8"), "a\xEF\xBF\xBD");
    EXPECT_EQ(prefs.GetInt("saved_by_destructor"), 1);
}

TEST_F(JsonFilePrefsTest, UnfinishedSaveKeepsTheOldContent) {
    {
        JsonFilePrefs prefs(file, log);
        prefs.SetInt("stat_play_count", 3);
        ASSERT_TRUE(prefs.Save().ok());
    }
    // A crash after writing half of the next save, before its rename.
    const fs::path temp = JsonFilePrefs(file, log).TempFile();
    // The text stops inside a key, as a cut-off write would. The next store must read the real
    // file, still holding 3, and remove this leftover.
    WriteRaw(temp, R"({"stat_play_count": 4, "hero_sel)");
    JsonFilePrefs prefs(file, log);
    EXPECT_EQ(prefs.loadState(), PrefsLoadState::Loaded);
    EXPECT_EQ(prefs.GetInt("stat_play_count"), 3);
    EXPECT_FALSE(fs::exists(temp));
}

TEST_F(JsonFilePrefsTest, FailedSaveIsReportedAndLosesNothing) {
    JsonFilePrefs prefs(file, log);
    prefs.SetInt("stat_play_count", 1);
    ASSERT_TRUE(prefs.Save().ok());
    prefs.SetInt("stat_play_count", 2);
    // The child inside matters: a plain remove cannot delete a folder that is not empty, so the
    // path stays blocked.
    fs::create_directories(prefs.TempFile() / "blocker");  // the temporary file cannot be created
    const PrefsResult r = prefs.Save();
    EXPECT_EQ(r.error, PrefsError::WriteFailed);
    EXPECT_NE(r.message.find(prefs.TempFile().string()), std::string::npos) << r.message;
    // A second store reads the disk, where the old value 1 stands, while the first still holds 2
    // in memory.
    EXPECT_EQ(JsonFilePrefs(file, log).GetInt("stat_play_count"), 1);
    // The change is still pending and goes out once the obstacle is gone.
    fs::remove_all(prefs.TempFile());
    // No value is set again before this call, so it passes only if the failed save left the change
    // marked as unsaved.
    ASSERT_TRUE(prefs.Save().ok());
    EXPECT_EQ(JsonFilePrefs(file, log).GetInt("stat_play_count"), 2);
}

// A process killed at an arbitrary moment of a stream of saves leaves one complete save.
TEST_F(JsonFilePrefsTest, KilledWriterLeavesACompleteFile) {
    const std::string big(256 * 1024, 'x');  // large enough that a write takes many steps
    for (int round = 0; round < 16; ++round) {
        // Without this, the wait below would see the previous round's file and could kill the
        // writer before its first save.
        fs::remove(file);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child gets its own silent log, leaving the fixture's to the parent.
            Log quiet;
            quiet.setSink({});
            JsonFilePrefs prefs(file, quiet);
            for (std::int32_t n = 0;; ++n) {
                prefs.SetInt("n", n);
                prefs.SetString("a", big);
                prefs.SetString("b", big);
                prefs.SetInt("check", n);
                // _exit ends the child without running destructors or exit handlers, so it does
                // not tear down the copy of the test program it got from fork. The parent sees a
                // normal exit and fails the round.
                if (!prefs.Save().ok()) ::_exit(1);
            }
        }
        // Waits about two seconds at most for the first finished save.
        for (int i = 0; i < 2000 && !fs::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The delay grows from 2 ms in round 0 to 21.5 ms in round 15, so the kills land at
        // different points of a save.
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + 1300 * round));
        ::kill(child, SIGKILL);
        // Waiting for the child makes sure it has stopped writing before the file is opened here,
        // and leaves no zombie process.
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";

        JsonFilePrefs prefs(file, log);
        ASSERT_EQ(prefs.loadState(), PrefsLoadState::Loaded) << "round " << round;
        // The two numbers are the first and last values set before a save, so a mix of two saves
        // would show. The defaults differ so that two missing keys fail as well.
        EXPECT_EQ(prefs.GetInt("n", -1), prefs.GetInt("check", -2));
        EXPECT_EQ(prefs.GetString("a"), big);
        EXPECT_EQ(prefs.GetString("b"), big);
    }
}

TEST_F(JsonFilePrefsTest, CorruptFileIsMovedAsideAndDefaultsApply) {
    // An empty file, cut-off JSON, a top level that is not an object, values that are neither
    // strings nor 32-bit integers (3000000000 is above 2147483647), and bytes that are not UTF-8.
    // One bad value is enough to reject the file.
    const std::vector<std::string> corrupt = {
        "",
        "{\"option_is_bgm_on\": 1",
        "[1, 2]",
        "{\"option_is_bgm_on\": 1.5}",
        "{\"option_is_bgm_on\": 3000000000}",
        "{\"option_is_bgm_on\": null}",
        "{\"option_is_bgm_on\": true}",
        "\xff\xfe garbage",
    };
    for (size_t i = 0; i < corrupt.size(); ++i) {
        WriteRaw(file, corrupt[i]);
        // Clearing the log lets the check on the first captured line speak of this file alone.
        log.clearCaptured();
        JsonFilePrefs prefs(file, log);
        EXPECT_EQ(prefs.loadState(), PrefsLoadState::RecoveredCorrupt) << corrupt[i];
        EXPECT_FALSE(prefs.Has("option_is_bgm_on"));
        EXPECT_EQ(prefs.GetInt("option_is_bgm_on", 1), 1);
        // Each bad file is kept under the next free number, byte for byte.
        const fs::path aside = folder / fmt::format("prefs.json.corrupt-{}", i + 1);
        EXPECT_EQ(prefs.movedAside(), aside);
        EXPECT_EQ(ReadFile(aside), corrupt[i]);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_TRUE(log.Contains("corrupt")) << corrupt[i];
        ASSERT_FALSE(log.captured().empty());
        EXPECT_EQ(log.captured().front().level, LogLevel::Warning);
    }

    // The last bad file has been moved away, so the path is free and a new store can save there as
    // usual.
    JsonFilePrefs prefs(file, log);
    prefs.SetInt("option_is_bgm_on", 0);
    ASSERT_TRUE(prefs.Save().ok());
    EXPECT_EQ(JsonFilePrefs(file, log).GetInt("option_is_bgm_on", 1), 0);
}

TEST_F(JsonFilePrefsTest, PathThatIsNotAFileIsLeftAlone) {
    // A folder stands where the file should be. Unlike a corrupt file it is not moved aside: the
    // store reports itself unavailable, its save fails, and the folder's content stays.
    fs::create_directories(file / "keep");
    JsonFilePrefs prefs(file, log);
    EXPECT_EQ(prefs.loadState(), PrefsLoadState::Unavailable);
    prefs.SetInt("stat_play_count", 1);
    EXPECT_EQ(prefs.Save().error, PrefsError::WriteFailed);
    EXPECT_TRUE(fs::exists(file / "keep"));
}

}  // namespace
}  // namespace quillet
