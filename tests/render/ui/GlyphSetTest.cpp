#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "BuildPaths.h"
#include "engine/TextFormat.h"
#include "render/ui/GlyphSet.h"

namespace quillet::render {
namespace {

const std::filesystem::path kLocale = std::filesystem::path(QUILLET_SOURCE_DIR) / "content/locale";

TEST(GlyphSet, BakesLatinOneAndEveryCharacterOfTheLocaleTablesOnly) {
    GlyphSet set;
    std::string error;
    ASSERT_GE(set.AddJsonFolder(kLocale, &error), 3) << error;
    EXPECT_TRUE(error.empty()) << error;
    for (char32_t c : {U'A', U'~', U'é', U'ÿ', U'\uFFFD'}) EXPECT_TRUE(set.Contains(c));
    EXPECT_FALSE(set.Contains(0x7F));
    // Every character of the Korean and Chinese tables is there.
    for (const char* code : {"ko", "zh-CHS"}) {
        std::ifstream in(kLocale / (std::string(code) + ".json"));
        std::string text((std::istreambuf_iterator<char>(in)), {});
        std::u16string units = ToUtf16(text);
        int cjk = 0;
        for (char16_t u : units)
            if (u >= 0x3000 && (u < 0xD800 || u >= 0xE000)) {
                ++cjk;
                EXPECT_TRUE(set.Contains(u)) << code << " U+" << std::hex << int(u);
            }
        EXPECT_GT(cjk, 20) << code;
    }
    // A few hundred, not the tens of thousands of the full ranges.
    EXPECT_LT(set.Beyond(0xFF).size(), 4000u);
    EXPECT_FALSE(set.Contains(U'龘'));
}

TEST(GlyphSet, RangesArePairsOfRunsAndLeaveOutWhatTheAtlasCannotHold) {
    GlyphSet set;
    set.AddText("한국어 😀 中文 ab\xff");
    std::vector<uint16_t> r = set.Ranges(0x3000, 0xFFFF);
    ASSERT_EQ(r.back(), 0);
    ASSERT_EQ(r.size() % 2, 1u);
    std::vector<std::pair<int, int>> pairs;
    for (size_t i = 0; i + 1 < r.size(); i += 2) pairs.push_back({r[i], r[i + 1]});
    // 국 U+AD6D, 어 U+C5B4, 한 U+D55C, 中 U+4E2D, 文 U+6587, and U+FFFD: six runs of one.
    EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{0x4E2D, 0x4E2D},
                                                       {0x6587, 0x6587},
                                                       {0xAD6D, 0xAD6D},
                                                       {0xC5B4, 0xC5B4},
                                                       {0xD55C, 0xD55C},
                                                       {0xFFFD, 0xFFFD}}));
    EXPECT_TRUE(set.Contains(0x1F600));  // known, but beyond a 16-bit atlas
    // ASCII is one run from space to tilde.
    std::vector<uint16_t> latin = set.Ranges(0x20, 0x7E);
    EXPECT_EQ(latin, (std::vector<uint16_t>{0x20, 0x7E, 0}));

    std::string error;
    EXPECT_FALSE(set.AddJsonFile(kLocale / "missing.json", &error));
    EXPECT_NE(error.find("missing.json"), std::string::npos);
    EXPECT_TRUE(set.Contains(0xD55C));  // what was read stays
}

}  // namespace
}  // namespace quillet::render
