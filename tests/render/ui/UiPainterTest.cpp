/*
 * Runs the painter without a window or a GPU and inspects the geometry it leaves in ImGui's
 * background draw list. The fixture builds canvases and images in a machine, and its paint helper
 * runs one full frame and copies the vertices and clip rectangles out of the list. The tests then
 * look for colours, corner positions, clip rectangles and vertex counts in those copies, which
 * hold the latest painted frame. The font test uses the layer alone, without the fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "BuildPaths.h"
#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/ui/AlphaGroup.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "imgui.h"
#include "render/ui/ImGuiLayer.h"
#include "render/ui/UiPainter.h"
#include "support/MissingPart.h"

namespace quillet::render {
namespace {

/// A 1920x1080 display: the reference frame scales by 1.5.
struct PainterWorld : testing::Test {
    std::unique_ptr<Machine> m;
    ImGuiLayer layer;

    void SetUp() override {
        MachineConfig c;
        c.device.screenWidth = 1920;
        c.device.screenHeight = 1080;
        m = std::make_unique<Machine>(std::move(c));
        m->log().setSink({});
        FontOptions fonts;
        // The locale texts decide which Korean and Chinese characters are baked into the font, so
        // the label test depends on this folder.
        fonts.textFolders = {std::filesystem::path(QUILLET_SOURCE_DIR) / "content/locale"};
        ASSERT_TRUE(layer.InitHeadless(1920, 1080, fonts));
    }

    GameObject& MakeCanvas(const std::string& name, int sortOrder) {
        GameObject& o = m->CreateObject(name);
        o.AddComponent<ui::Canvas>().sortOrder = sortOrder;
        return o;
    }
    // Anchors and pivot are all zero, so the rectangle is an offset from the parent's top left
    // corner and a size, both in reference pixels.
    ui::Image& MakeImage(GameObject& parent, const std::string& name, ui::Rect r, Color color) {
        GameObject& o = m->CreateObject(name);
        o.transform().SetParent(&parent.transform(), false);
        auto& image = o.AddComponent<ui::Image>();
        image.SetLayout({0, 0}, {0, 0}, {0, 0}, {r.x, r.y}, {r.width, r.height});
        image.color = color;
        return image;
    }

    /// Paints one frame and keeps a copy of the background list's vertices and commands.
    UiPainter::Stats Paint() {
        // A new painter for each frame keeps the returned counts to this frame alone.
        UiPainter painter(layer);
        layer.BeginFrame();
        painter.Paint(*m);
        // ImGui owns this list and reuses it for the next frame, so the tests work on copies taken
        // before the frame ends.
        ImDrawList* list = ImGui::GetBackgroundDrawList();
        vertices.assign(list->VtxBuffer.begin(), list->VtxBuffer.end());
        clips.clear();
        // A command without elements draws nothing, so its clip rectangle would say nothing about
        // what is visible.
        for (const ImDrawCmd& cmd : list->CmdBuffer)
            if (cmd.ElemCount > 0) clips.push_back(cmd.ClipRect);
        layer.EndFrame();
        return painter.stats();
    }
    /// Index of the first vertex of that colour, or -1.
    int First(ImU32 color) const {
        // Vertices lie in drawing order, so a smaller index means drawn earlier and therefore
        // underneath.
        for (size_t i = 0; i < vertices.size(); ++i)
            if (vertices[i].col == color) return static_cast<int>(i);
        return -1;
    }
    // Positions are compared with a tolerance of a hundredth of a pixel, since scaling is done in
    // floating point. The colour has to match exactly, alpha included.
    bool HasCorner(ImVec2 p, ImU32 color) const {
        for (const ImDrawVert& v : vertices)
            if (v.col == color && std::abs(v.pos.x - p.x) < 0.01f &&
                std::abs(v.pos.y - p.y) < 0.01f)
                return true;
        return false;
    }

    std::vector<ImDrawVert> vertices;
    std::vector<ImVec4> clips;
};

// The packed form of the image colours {1, 0, 0, 1} and {0, 0, 1, 1} at full alpha. Any fading
// changes the packed value, so a search for these finds opaque shapes only.
const ImU32 kRed = IM_COL32(255, 0, 0, 255);
const ImU32 kBlue = IM_COL32(0, 0, 255, 255);

TEST_F(PainterWorld, ShapesAreScaledToTheWindowAndCanvasesDrawInSortOrder) {
    GameObject& top = MakeCanvas("Top", 3);
    GameObject& bottom = MakeCanvas("Bottom", 0);
    MakeImage(top, "Red", {100, 100, 200, 50}, {1, 0, 0, 1});
    MakeImage(bottom, "Blue", {0, 0, 10, 10}, {0, 0, 1, 1});
    auto stats = Paint();
    EXPECT_EQ(stats.canvases, 2);
    // The rectangle runs from (100, 100) to (300, 150) in reference pixels; times 1.5 that is
    // (150, 150) to (450, 225).
    EXPECT_TRUE(HasCorner({150, 150}, kRed));
    EXPECT_TRUE(HasCorner({450, 225}, kRed));
    // Created first but sorted above: drawn after the other canvas.
    ASSERT_GE(First(kBlue), 0);
    EXPECT_GT(First(kRed), First(kBlue));

    // An inactive canvas is left out of the count as well as out of the drawing.
    bottom.SetActive(false);
    stats = Paint();
    EXPECT_EQ(stats.canvases, 1);
    EXPECT_EQ(First(kBlue), -1);
}

TEST_F(PainterWorld, AlphaGroupsMultiplyAndFillAmountClips) {
    GameObject& canvas = MakeCanvas("Hud", 0);
    ui::Image& bar = MakeImage(canvas, "Bar", {0, 0, 400, 20}, {1, 0, 0, 1});
    auto& group = canvas.AddComponent<ui::AlphaGroup>();
    group.alpha = 0.5f;
    // One group sits on the canvas and one on the bar itself: 0.5 times 0.5 is 0.25, and a quarter
    // of 255 rounds to the alpha of 64 expected below.
    bar.gameObject().AddComponent<ui::AlphaGroup>().alpha = 0.5f;
    Paint();
    EXPECT_EQ(First(kRed), -1);
    EXPECT_GE(First(IM_COL32(255, 0, 0, 64)), 0);

    group.alpha = 1;
    bar.gameObject().GetComponent<ui::AlphaGroup>()->alpha = 1;
    bar.fillAmount = 0.25f;
    Paint();
    // The bar is drawn whole but clipped to its first quarter: 0..150 window pixels.
    bool clipped = false;
    // The bar is 400x20 reference pixels, so 600x30 in the window; a quarter of 600 gives the
    // right edge at 150, and 30 is the full height.
    for (const ImVec4& c : clips) clipped |= c.x == 0 && c.z == 150 && c.w == 30;
    EXPECT_TRUE(clipped);

    group.alpha = 0;
    Paint();
    EXPECT_EQ(First(kRed), -1);
}

TEST_F(PainterWorld, ScrollListsClipTheirChildrenAndTextsDrawTheirGlyphs) {
    GameObject& canvas = MakeCanvas("Board", 0);
    GameObject& listObject = m->CreateObject("List");
    listObject.transform().SetParent(&canvas.transform(), false);
    auto& list = listObject.AddComponent<ui::ScrollList>();
    list.SetLayout({0, 0}, {0, 0}, {0, 0}, {100, 100}, {200, 100});
    // The row is four times as high as the list, so it would run far past the lower edge without a
    // clip.
    MakeImage(listObject, "Row", {0, 0, 200, 400}, {0, 0, 1, 1});
    Paint();
    bool clipped = false;
    // The list covers (100, 100) to (300, 200) in reference pixels, which is (150, 150) to (450,
    // 300) in the window.
    for (const ImVec4& c : clips) clipped |= c.x == 150 && c.y == 150 && c.z == 450 && c.w == 300;
    EXPECT_TRUE(clipped);

    GameObject& label = m->CreateObject("Label");
    label.transform().SetParent(&canvas.transform(), false);
    auto& text = label.AddComponent<ui::Text>();
    text.text = "한국어 中文 Hi";
    text.color = {0, 1, 0, 1};
    Paint();
    int green = 0;
    // Green is used by the label alone, so counting green vertices counts its glyph quads: three
    // Korean, two Chinese and two Latin letters make 7 quads and 28 vertices.
    for (const ImDrawVert& v : vertices) green += v.col == IM_COL32(0, 255, 0, 255);
    // Seven glyphs drawn (spaces have no quads), four vertices each, doubled when bold.
    EXPECT_EQ(green, 7 * 4);
    // Bold draws each glyph a second time, which turns 28 vertices into 56.
    text.bold = true;
    Paint();
    green = 0;
    for (const ImDrawVert& v : vertices) green += v.col == IM_COL32(0, 255, 0, 255);
    EXPECT_EQ(green, 2 * 7 * 4);
}

TEST(ImGuiLayerFonts, KoreanAndChineseGlyphsAreBakedAndAMissingFontFallsBack) {
    FontOptions fonts;
    fonts.textFolders = {std::filesystem::path(QUILLET_SOURCE_DIR) / "content/locale"};
    if (!std::filesystem::exists(fonts.latinFont) || !std::filesystem::exists(fonts.cjkFont))
        QUILLET_SKIP_OR_FAIL("the DejaVu and Noto CJK font packages are not installed");
    {
        ImGuiLayer layer;
        ASSERT_TRUE(layer.InitHeadless(640, 360, fonts));
        EXPECT_TRUE(layer.warnings().empty());
        ImFont* font = layer.FontFor(30);
        ASSERT_NE(font, nullptr);
        EXPECT_NE(font->FindGlyphNoFallback(U'é'), nullptr);
        EXPECT_NE(font->FindGlyphNoFallback(0xD55C), nullptr);  // 한, from the Korean table
        EXPECT_EQ(font->FindGlyphNoFallback(U'龘'), nullptr);   // in no table: not baked
        EXPECT_GT(layer.extraGlyphs(), 50u);

        // A name typed at run time brings its characters in at the next frame.
        constexpr ImWchar kBot = 0xBD07;  // 봇, in no table
        // The character must be absent first, or finding it later would prove nothing about the
        // request.
        ASSERT_EQ(layer.FontFor(30)->FindGlyphNoFallback(kBot), nullptr);
        layer.RequestGlyphs("한국어봇");
        // The requested glyphs are added when a frame begins, not in the request itself. The
        // characters baked before have to survive that, which is why an old one is looked up again
        // as well.
        layer.BeginFrame();
        EXPECT_NE(layer.FontFor(30)->FindGlyphNoFallback(kBot), nullptr);
        EXPECT_NE(layer.FontFor(30)->FindGlyphNoFallback(0xD55C), nullptr);
        layer.EndFrame();
    }
    // With both files missing the layer still starts: it gives one warning for each font and falls
    // back to a font that has at least the Latin letters.
    fonts.latinFont = "/nonexistent/font.ttf";
    fonts.cjkFont = "/nonexistent/cjk.ttc";
    ImGuiLayer fallback;
    ASSERT_TRUE(fallback.InitHeadless(640, 360, fonts));
    EXPECT_EQ(fallback.warnings().size(), 2u);
    ASSERT_NE(fallback.FontFor(30), nullptr);
    EXPECT_NE(fallback.FontFor(30)->FindGlyphNoFallback('A'), nullptr);
}

TEST_F(PainterWorld, EveryKnownSpriteHasAShapeOfItsOwn) {
    GameObject& canvas = MakeCanvas("Icons", 0);
    ui::Image& icon = MakeImage(canvas, "Icon", {10, 10, 64, 64}, {1, 0, 0, 1});
    // Returns the vertex positions of one frame with the given sprite. Colour and rectangle stay
    // the same between calls, so two results differ only when the shapes do.
    auto drawn = [&](const std::string& sprite) {
        icon.sprite = sprite;
        Paint();
        std::vector<std::pair<float, float>> points;
        for (const ImDrawVert& v : vertices) points.emplace_back(v.pos.x, v.pos.y);
        return points;
    };
    // An unknown name falls back to the rounded rectangle; a known icon must not.
    const auto fallback = drawn("no such sprite");
    ASSERT_FALSE(fallback.empty());
    for (std::string_view name : ui::Image::KnownSprites()) {
        // These two are not icons: the rounded name asks for the very shape that serves as the
        // fallback, so comparing it would fail by design.
        if (name.empty() || name == "rounded") continue;
        auto points = drawn(std::string(name));
        EXPECT_FALSE(points.empty()) << name;
        // Each icon is compared with the fallback, not with the other icons. A name that is listed
        // as known but has no drawing of its own shows up here.
        EXPECT_NE(points, fallback) << name;
    }
}

}  // namespace
}  // namespace quillet::render
