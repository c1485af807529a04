#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/GameObject.h"
#include "engine/navigation/NavMeshBakeCache.h"
#include "engine/navigation/NavigationWorld.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// The fixture's arena (a floor, a wall, a ramp to a deck, a ledge reached by a link), baked by
// machines that share caches in memory and on disk.
struct NavMeshCache : testing::Test {
    fs::path folder;

    void SetUp() override {
        folder = fs::temp_directory_path() /
                 fmt::format("quillet-navcache-{}-{}", ::getpid(),
                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::unique_ptr<Machine> Arena(std::shared_ptr<NavMeshBakeCache> cache) {
        MachineConfig config = test::FixtureConfig();
        config.navMeshCache = std::move(cache);
        auto m = std::make_unique<Machine>(std::move(config));
        test::Quiet(*m);
        m->scenes().LoadScene("Arena");
        return m;
    }
    // Bakes on the scene's start and describes the mesh by the paths it gives.
    static std::string Routes(Machine& m) {
        m.Step(0.0);
        return Paths(m);
    }
    static std::string Paths(Machine& m) {
        if (!m.navigation().hasMesh()) return "no mesh";
        std::string out;
        const Vec3 from{0, 0, -10};
        for (Vec3 to : {Vec3{0, 0, 10}, Vec3{10, 2, 10}, Vec3{-10, 1.5f, 10}, Vec3{-10, 4, -10}}) {
            NavMeshPath path;
            m.navigation().CalculatePath(from, to, path);
            out += fmt::format("{}:", static_cast<int>(path.status));
            for (const Vec3& c : path.corners) out += fmt::format(" {} {} {}", c.x, c.y, c.z);
            out += "\n";
        }
        return out;
    }
    fs::path OnlyFile() const {
        std::vector<fs::path> files;
        for (auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? fs::path{} : files.front();
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void Write(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }
};

TEST_F(NavMeshCache, ACachedMeshIsTheMeshABakeMakesAndOtherInputMisses) {
    const std::string baked = Routes(*Arena(std::make_shared<NavMeshBakeCache>()));
    ASSERT_NE(baked, "no mesh");

    auto shared = std::make_shared<NavMeshBakeCache>(folder);
    EXPECT_EQ(Routes(*Arena(shared)), baked);
    EXPECT_EQ(Routes(*Arena(shared)), baked);  // a second machine of the process
    auto fromDisk = std::make_shared<NavMeshBakeCache>(folder);
    EXPECT_EQ(Routes(*Arena(fromDisk)), baked);  // the next process
    EXPECT_EQ(shared->counts().misses, 1);
    EXPECT_EQ(shared->counts().memoryHits, 1);
    EXPECT_EQ(fromDisk->counts().diskHits, 1);

    // Moved geometry, a moved link or other settings are other input: baked, not taken.
    auto m = Arena(shared);
    Routes(*m);
    auto rebake = [&](NavMeshBuildSettings s) {
        EXPECT_TRUE(m->navigation().Bake(s).ok());
        return Paths(*m);
    };
    const NavMeshBuildSettings settings = m->navigation().settings();
    m->scenes().Find("Wall")->transform().setPosition({0, 1, -3});
    EXPECT_NE(rebake(settings), baked);
    m->scenes().Find("LedgeLink")->transform().setPosition({0, 0, 1});
    rebake(settings);
    NavMeshBuildSettings wider = settings;
    wider.agentRadius = 0.7f;
    rebake(wider);
    EXPECT_EQ(shared->counts().misses, 4);
    EXPECT_EQ(shared->counts().memoryHits, 2);  // that machine's bake at its start
}

TEST_F(NavMeshCache, ADamagedOrForeignFileIsBakedAgainAndRewritten) {
    const std::string baked = Routes(*Arena(std::make_shared<NavMeshBakeCache>(folder)));
    const fs::path file = OnlyFile();
    const std::string good = Read(file);
    ASSERT_GT(good.size(), 64u);
    // The key follows the 32-byte header; its length is the header's second field.
    size_t keySize = 0;
    for (int i = 0; i < 8; ++i)
        keySize |= size_t(static_cast<unsigned char>(good[8 + i])) << (8 * i);
    ASSERT_LT(32 + keySize, good.size());
    const NavMeshBakeCache::Bytes key(good.begin() + 32, good.begin() + 32 + long(keySize));

    auto flip = [&](size_t at) {
        std::string s = good;
        s[at] = static_cast<char>(s[at] ^ 0x5a);
        return s;
    };
    std::string huge = good;
    huge[16 + 7] = '\x7f';  // a mesh size far beyond the file
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"torn header", good.substr(0, 20)},
        {"torn mesh", good.substr(0, good.size() - 100)},
        {"longer", good + "x"},
        {"other magic", flip(2)},
        {"size claims", huge},
        {"checksum", flip(24)},
        {"a key byte", flip(32 + keySize / 2)},
        {"a mesh byte", flip(good.size() - 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(file, c.bytes);
        auto cache = std::make_shared<NavMeshBakeCache>(folder);
        EXPECT_EQ(Routes(*Arena(cache)), baked);
        EXPECT_EQ(cache->counts().diskHits, 0);
        EXPECT_EQ(cache->counts().misses, 1);
        EXPECT_EQ(Read(file), good);  // written again whole
    }

    // A file whose checks pass around a mesh whose header claims more polygons than it holds
    // (the mesh loader would read past its end): the bake runs and replaces it.
    NavMeshBakeCache::Bytes lying(good.begin() + 32 + long(keySize), good.end());
    lying[6 * 4 + 2] = 0x10;  // the header's polygon count, seventh of its ints
    NavMeshBakeCache(folder).Store(key, lying);
    ASSERT_NE(Read(file), good);
    auto cache = std::make_shared<NavMeshBakeCache>(folder);
    EXPECT_EQ(Routes(*Arena(cache)), baked);
    EXPECT_EQ(cache->counts().diskHits, 1);
    EXPECT_EQ(Read(file), good);

    // A folder that cannot be made (a file stands there) costs only the caching.
    fs::remove_all(folder);
    Write(folder, "not a folder");
    auto blocked = std::make_shared<NavMeshBakeCache>(folder);
    EXPECT_EQ(Routes(*Arena(blocked)), baked);
    EXPECT_EQ(Routes(*Arena(blocked)), baked);
    EXPECT_EQ(blocked->counts().memoryHits, 1);
    fs::remove(folder);
}

}  // namespace
}  // namespace quillet
