/*
 * Checks two gates a picture passes: PNG bytes held in memory must decode to RGBA pixels, and a
 * picture name must be made of plain path parts. The first test reads a real thumbnail from the
 * content folder, the second works on strings alone.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "BuildPaths.h"
#include "engine/ui/Picture.h"
#include "render/ui/PictureTextures.h"

namespace quillet::render {
namespace {

// A file that cannot be opened gives an empty string and no error, so the caller checks for
// emptiness before using the bytes.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PictureTextures, AThumbnailDecodesAndWhatIsNotAPictureIsRefused) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    const std::string thumb =
        ReadFile(std::string(QUILLET_CONTENT_DIR) + "/pictures/Thumbs/thumb_001_01.png");
    ASSERT_FALSE(thumb.empty());
    ASSERT_TRUE(PictureTextures::DecodePng(thumb, w, h, rgba));
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    EXPECT_EQ(rgba.size(), static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // Not every pixel alike: a picture, not a blank.
    EXPECT_NE(std::count(rgba.begin(), rgba.end(), rgba[0]), static_cast<long>(rgba.size()));

    // The last sample is the first third of the valid file: its PNG signature is intact, so the
    // refusal has to come from the missing data.
    for (const std::string& bad :
         {std::string(), std::string("<html>error</html>"), thumb.substr(0, thumb.size() / 3)}) {
        SCOPED_TRACE(bad.size());
        EXPECT_FALSE(PictureTextures::DecodePng(bad, w, h, rgba));
    }
}

TEST(PictureNames, OnlyPlainPartsUnderTheContentFolder) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"Thumbs/thumb_007_01", true}, {"news/3", true},          {"", false},
        {"../secrets", false},         {"Thumbs/../../x", false}, {"/etc/passwd", false},
        {"Thumbs//x", false},          {"a\\b", false},           {"Thumbs/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::Picture::ValidName(c.name), c.valid) << c.name;
}

}  // namespace
}  // namespace quillet::render
