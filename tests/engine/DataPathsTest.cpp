/*
 * Checks how the data and cache folders are chosen from an explicit path and environment
 * variables, and how the data folder is created on disk. The choice is tested with a made-up
 * environment passed in as a function, so the real variables of the process play no part. The
 * second test works in a real temporary folder and checks permissions, refused file names and a
 * blocked path.
 */
#include "engine/DataPaths.h"

#include <filesystem>
#include <fstream>
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quillet {
namespace {

namespace fs = std::filesystem;

// The returned function owns its copy of the values, so it may outlive the caller's map. A
// variable set to an empty string reads the same as one that is not set.
DataPaths::Environment FakeEnvironment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        const auto it = values.find(std::string(name));
        if (it == values.end() || it->second.empty()) return std::nullopt;
        return it->second;
    };
}

TEST(DataPaths, ChoosesTheFolder) {
    struct Case {
        fs::path explicitFolder;
        std::map<std::string, std::string> env;
        fs::path expected;
    };
    // An explicit folder wins, then XDG_DATA_HOME, then HOME. A relative or empty XDG value is
    // passed over, and with nothing to go on the folder is empty.
    const std::vector<Case> cases = {
        {"/data/q", {{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/a"}}, "/data/q"},
        {{}, {{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/a"}}, "/xdg/quillet"},
        {{},
         {{"XDG_DATA_HOME", "relative/xdg"}, {"HOME", "/home/a"}},
         "/home/a/.local/share/quillet"},
        {{}, {{"XDG_DATA_HOME", ""}, {"HOME", "/home/a"}}, "/home/a/.local/share/quillet"},
        {{}, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataPaths(c.explicitFolder, FakeEnvironment(c.env)).folder(), c.expected)
            << c.expected;

    // The same lack of a home that gives folder() an empty path is reported by Folder() as an
    // error.
    EXPECT_EQ(DataPaths({}, FakeEnvironment({})).Folder().error, DataPathError::NoHome);
    // Unlike a relative XDG value, a relative explicit folder is accepted and made absolute.
    EXPECT_TRUE(DataPaths("relative/q", FakeEnvironment({})).folder().is_absolute());

    // The caches' folder follows the same rules with XDG_CACHE_HOME and ~/.cache.
    const std::vector<Case> caches = {
        {{}, {{"XDG_CACHE_HOME", "/xdgc"}, {"HOME", "/home/a"}}, "/xdgc/quillet"},
        {{}, {{"XDG_CACHE_HOME", "rel"}, {"HOME", "/home/a"}}, "/home/a/.cache/quillet"},
        {{}, {{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/a"}}, "/home/a/.cache/quillet"},
        {{}, {}, {}},
    };
    for (const Case& c : caches)
        EXPECT_EQ(DataPaths::CacheFolder(FakeEnvironment(c.env)), c.expected) << c.expected;
}

TEST(DataPaths, CreatesTheFolderAndKeepsFilesInside) {
    // The process id keeps runs at the same time apart; the removal clears what an earlier process
    // with the same id may have left.
    const fs::path root = fs::temp_directory_path() / fmt::format("quillet-data-{}", ::getpid());
    fs::remove_all(root);
    const DataPaths paths({}, FakeEnvironment({{"XDG_DATA_HOME", root.string()}}));

    const DataPathResult file = paths.File("prefs.json");
    ASSERT_TRUE(file.ok()) << file.message;
    EXPECT_EQ(file.path, root / "quillet" / "prefs.json");
    EXPECT_TRUE(fs::is_directory(root / "quillet"));
    // The folder is open to its owner alone (0700). The mask drops special bits such as setgid,
    // which a parent folder may pass on.
    EXPECT_EQ(fs::status(root / "quillet").permissions() & fs::perms::all, fs::perms::owner_all);

    // A name must be a plain file name: empty names, dot names and names with a slash are refused.
    for (const char* name : {"", ".", "..", "../prefs.json", "sub/prefs.json", "/etc/passwd"})
        EXPECT_EQ(paths.File(name).error, DataPathError::BadName) << name;

    // A file where the folder should be.
    fs::remove_all(root / "quillet");
    // The unnamed stream closes at the end of the statement, so the file exists before Folder() is
    // called.
    std::ofstream(root / "quillet") << "x";
    EXPECT_EQ(paths.Folder().error, DataPathError::CreateFailed);
    fs::remove_all(root);
}

}  // namespace
}  // namespace quillet
