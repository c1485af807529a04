/*
 * Tests the text tables for several languages: loading them from a folder, switching language,
 * looking up and formatting texts, and reporting bad tables. The fixture writes two small tables
 * into a temporary folder, and a test may overwrite or add files before it loads them. Lookups
 * never fail outright; they fall back to something that can be shown and log the problem once. The
 * last test leaves the fixture aside and checks the real tables in the source tree.
 */
#include "engine/Localisation.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>
#include "BuildPaths.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

class LocalisationTest : public ::testing::Test {
protected:
    void SetUp() override {
        log.setSink({});
        log.setCapture(true);
        // The process id and test name keep tests that run side by side out of each other's
        // folders.
        folder = fs::temp_directory_path() /
                 fmt::format("quillet-locale-{}-{}", ::getpid(),
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The second key is left out of the Korean table below, so that a text can be missing in
        // one language and present in the other.
        Write("en.json", R"({"UI.Ingame.LeftTime": "{0} seconds left!", "UI.Only.En": "only"})");
        Write("ko.json", R"({"UI.Ingame.LeftTime": "{0}초 남았습니다!"})");
    }
    void TearDown() override { fs::remove_all(folder); }

    void Write(const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    }

    Log log;
    fs::path folder;
};

TEST_F(LocalisationTest, MissingKeyFallsBackToTheKeyAndIsLoggedOnce) {
    Localisation loc(log);
    ASSERT_TRUE(loc.LoadFolder(folder).ok());
    EXPECT_EQ(loc.Get("UI.Only.En"), "only");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(loc.Get("UI.Message.no_room"), "UI.Message.no_room");
    EXPECT_EQ(log.Count("UI.Message.no_room"), 1u);
    // Missing in another language is its own fact, reported once there too.
    ASSERT_TRUE(loc.SetLanguage("ko").ok());
    EXPECT_EQ(loc.Get("UI.Only.En"), "UI.Only.En");
    EXPECT_EQ(loc.Get("UI.Only.En"), "UI.Only.En");
    EXPECT_EQ(log.Count("UI.Only.En"), 1u);
}

TEST_F(LocalisationTest, SwitchesLanguageAndFormats) {
    Localisation loc(log);
    ASSERT_TRUE(loc.LoadFolder(folder).ok());
    EXPECT_EQ(loc.Languages(), (std::vector<std::string>{"en", "ko"}));
    // English is the language in use after loading, before any call to SetLanguage.
    EXPECT_EQ(loc.language(), "en");
    EXPECT_EQ(loc.Format("UI.Ingame.LeftTime", {30}), "30 seconds left!");
    ASSERT_TRUE(loc.SetLanguage("ko").ok());
    EXPECT_EQ(loc.Format("UI.Ingame.LeftTime", {3}), "3초 남았습니다!");

    // A refused switch must leave the current language as it was.
    const LocaleResult unknown = loc.SetLanguage("fr");
    EXPECT_EQ(unknown.error, LocaleError::UnknownLanguage);
    EXPECT_EQ(loc.language(), "ko");
}

TEST_F(LocalisationTest, BrokenFormatInATextShowsTheTextAndLogsOnce) {
    // Replaces the fixture's English table before loading. The second placeholder is never closed,
    // so formatting fails and the raw text is returned, with {0} not filled in either.
    Write("en.json", R"({"UI.Bad": "{0} of {1"})");
    Localisation loc(log);
    ASSERT_TRUE(loc.LoadFolder(folder).ok());
    EXPECT_EQ(loc.Format("UI.Bad", {1, 2}), "{0} of {1");
    EXPECT_EQ(loc.Format("UI.Bad", {1, 2}), "{0} of {1");
    EXPECT_EQ(log.Count("Localisation.Format: \"UI.Bad\""), 1u);
}

TEST_F(LocalisationTest, MalformedTablesAreNamedAndTheRestStillLoads) {
    // Cut-off JSON, a list at the top, a nested object, a value that is not a string, and bytes
    // that are not UTF-8.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"broken.json", R"({"a": "b")"},
        {"list.json", R"(["a", "b"])"},
        {"nested.json", R"({"UI": {"Message": "x"}})"},
        {"number.json", R"({"UI.Count": 3})"},
        {"binary.json", "\xff\xfe{}"},
    };
    for (const auto& [name, text] : bad) {
        Write(name, text);
        // A new object for each case, so that no table loaded earlier can answer for this one.
        Localisation loc(log);
        const LocaleResult r = loc.LoadFolder(folder);
        EXPECT_EQ(r.error, LocaleError::MalformedTable) << name;
        EXPECT_NE(r.message.find(name), std::string::npos) << r.message;
        EXPECT_FALSE(loc.Supports(fs::path(name).stem().string())) << name;
        EXPECT_TRUE(loc.Supports("en") && loc.Supports("ko")) << name;
        // Removed so that the next case finds its own bad file and no other; otherwise the message
        // might name this one.
        fs::remove(folder / name);
    }

    // A bad replacement keeps the table already loaded.
    Localisation loc(log);
    ASSERT_TRUE(loc.LoadFolder(folder).ok());
    Write("en.json", "{");
    // The file is broken only after a good load, so the text found next must come from the table
    // kept in memory.
    EXPECT_FALSE(loc.LoadFile("en", folder / "en.json").ok());
    EXPECT_EQ(loc.Get("UI.Only.En"), "only");

    EXPECT_EQ(loc.LoadFolder(folder / "missing").error, LocaleError::FolderUnreadable);
}

// The shipped tables: every language has every key, and every text formats with two arguments.
TEST(LocalisationContent, ShippedTablesAreCompleteAndWellFormed) {
    Log log;
    log.setSink({});
    Localisation loc(log);
    ASSERT_TRUE(loc.LoadFolder(fs::path(QUILLET_SOURCE_DIR) / "content" / "locale").ok());
    ASSERT_EQ(loc.Languages(), (std::vector<std::string>{"en", "ko", "zh-CHS"}));

    // The keys are read straight from the files, because Get would hide a missing one by returning
    // the key.
    std::map<std::string, std::set<std::string>> keys;
    for (const std::string& code : loc.Languages()) {
        std::ifstream in(fs::path(QUILLET_SOURCE_DIR) / "content" / "locale" / (code + ".json"));
        const nlohmann::json table = nlohmann::json::parse(in);
        for (const auto& [key, text] : table.items()) {
            keys[code].insert(key);
            // Two arguments serve texts that use {0}, {1}, both or neither; a text asking for {2}
            // would have no value to take.
            const FormatResult r = FormatText(text.get<std::string>(), {"x", "y"});
            EXPECT_TRUE(r.ok()) << code << " " << key << ": " << r.message;
        }
    }
    // The comparisons below would also hold for empty tables, so one known key is checked first.
    EXPECT_TRUE(keys["en"].count("UI.Message.network"));
    // Comparing whole sets catches extra keys in a translation as well as missing ones.
    EXPECT_EQ(keys["ko"], keys["en"]);
    EXPECT_EQ(keys["zh-CHS"], keys["en"]);
}

}  // namespace
}  // namespace quillet
