/*
 * Checks the rectangles that layout produces from anchors, pivots, sizes and stacking lists,
 * always in reference units, where the frame is 720 high and as wide as the window's shape makes
 * it. Trees are built from template JSON, and their widgets are found by path and compared with
 * rectangles worked out by hand. The scroll list tests also change scroll position and row
 * visibility between checks, so their later numbers depend on the earlier steps.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/UiSystem.h"

namespace quillet::ui {
namespace {

using test::UiWorld;

// Covers the main ways to place a widget: Panel stretches both ways, Corner hangs from one point,
// Bar stretches on one axis only, and Middle gives no placement at all. Where the anchors are
// apart, size is added to the span between them, so -40 leaves a margin of 20 on each side.
nlohmann::json Screen() {
    return {{"components", {{{"type", "Canvas"}}}},
            {"children",
             {{{"name", "Panel"},
               {"components",
                {{{"type", "Widget"},
                  {"anchorMin", {0, 0}},
                  {"anchorMax", {1, 1}},
                  {"size", {-40, -40}}}}},
               {"children",
                {{{"name", "Corner"},
                  {"components",
                   {{{"type", "Image"},
                     {"anchorMin", {1, 1}},
                     {"anchorMax", {1, 1}},
                     {"pivot", {1, 1}},
                     {"position", {-10, -10}},
                     {"size", {100, 50}}}}}},
                 {{"name", "Bar"},
                  {"components",
                   {{{"type", "Image"},
                     {"anchorMin", {0, 0.5}},
                     {"anchorMax", {0.5, 0.5}},
                     {"pivot", {0, 0.5}},
                     {"size", {0, 40}}}}}},
                 {{"name", "Middle"}, {"components", {{{"type", "Text"}}}}}}}}}}};
}

// For 1280x720: Panel is 1280 - 40 by 720 - 40 at (20,20). Corner ends 10 short of the panel's far
// corner (1260,700), so it starts at (1150,640). Bar is half of 1240 wide. Middle shows the
// defaults, a 100 by 100 box centred on (640,360).
TEST(UiLayout, AnchorsPivotsAndNestingInTheReferenceFrame) {
    struct Case {
        int screenW, screenH;
        Rect panel, corner, bar, middle;
    };
    // At 16:9 the frame is 1280x720; a wider window widens the frame, never the height.
    const Case cases[] = {
        {1280,
         720,
         {20, 20, 1240, 680},
         {1150, 640, 100, 50},
         {20, 340, 620, 40},
         {590, 310, 100, 100}},
        {1920,
         720,
         {20, 20, 1880, 680},
         {1790, 640, 100, 50},
         {20, 340, 940, 40},
         {910, 310, 100, 100}},
        {2560,
         1440,
         {20, 20, 1240, 680},
         {1150, 640, 100, 50},
         {20, 340, 620, 40},
         {590, 310, 100, 100}},
    };
    for (const Case& c : cases) {
        // A new machine for each case, with the window size set before the tree is built.
        UiWorld w;
        w.m.device().screenWidth = c.screenW;
        w.m.device().screenHeight = c.screenH;
        w.Build("Hud", Screen());
        // Names the window width in a failure message; it differs in each case, so it identifies
        // the case.
        SCOPED_TRACE(c.screenW);
        EXPECT_EQ(UiSystem::Find<Widget>(w.m, "Hud/Panel")->rect(), c.panel);
        EXPECT_EQ(UiSystem::Find<Widget>(w.m, "Hud/Panel/Corner")->rect(), c.corner);
        EXPECT_EQ(UiSystem::Find<Widget>(w.m, "Hud/Panel/Bar")->rect(), c.bar);
        EXPECT_EQ(UiSystem::Find<Widget>(w.m, "Hud/Panel/Middle")->rect(), c.middle);
    }
}

TEST(UiLayout, WindowAndReferencePointsConvertByHeight) {
    // The factor is 720 / 1080 = 2/3, which takes (960,540) to (640,360); ToWindow is the inverse.
    EXPECT_EQ(UiSystem::ToReference({960, 540}, 1920, 1080), Vec2(640, 360));
    EXPECT_EQ(UiSystem::ToWindow({640, 360}, 1920, 1080), Vec2(960, 540));
    // A narrow window keeps the height match: the frame gets narrower instead.
    EXPECT_EQ(UiSystem::ToReference({400, 300}, 800, 1200), Vec2(240, 180));
    // The factor is 720 / 1200 = 0.6, and 800 * 0.6 = 480.
    EXPECT_FLOAT_EQ(Canvas::ReferenceWidth(800, 1200), 480);
    // A minimised (zero-sized) window must not divide by zero.
    EXPECT_EQ(UiSystem::ToReference({5, 5}, 0, 0), Vec2(5, 5));

    // Only y is flipped: 720 - 20 = 700. The default window needs no scaling, so x stays 100.
    UiWorld w;
    // Camera screen points have their origin bottom left.
    EXPECT_EQ(UiSystem::ScreenPointToReference(w.m, {100, 20}), Vec2(100, 700));
}

TEST(UiLayout, ScrollListStacksScrollsAndClips) {
    UiWorld w;
    nlohmann::json rows = nlohmann::json::array();
    // The rows anchor to both sides with no extra width, so each takes the list's 200. None has a
    // position, so stacking alone sets their y.
    for (int i = 0; i < 5; ++i)
        rows.push_back({{"name", "Row" + std::to_string(i)},
                        {"components",
                         {{{"type", "Image"},
                           {"anchorMin", {0, 0}},
                           {"anchorMax", {1, 0}},
                           {"pivot", {0.5, 0}},
                           {"size", {0, 50}}}}}});
    w.Build("Board", {{"components", {{{"type", "Canvas"}}}},
                      {"children",
                       {{{"name", "List"},
                         {"components",
                          {{{"type", "ScrollList"},
                            {"anchorMin", {0, 0}},
                            {"anchorMax", {0, 0}},
                            {"pivot", {0, 0}},
                            {"position", {100, 100}},
                            {"size", {200, 120}},
                            {"stack", true},
                            {"spacing", 10}}}},
                         {"children", rows}}}}});
    auto* list = UiSystem::Find<ScrollList>(w.m, "Board/List");
    // Finds the row by path on every call; the rectangle is read from the widget afterwards, so it
    // reflects the current scroll.
    auto row = [&](int i) {
        return UiSystem::Find<Widget>(w.m, "Board/List/Row" + std::to_string(i));
    };
    // Five rows of 50 with 10 between: 290 high in a 120 high viewport.
    EXPECT_FLOAT_EQ(list->contentHeight(), 290);
    EXPECT_EQ(row(0)->rect(), (Rect{100, 100, 200, 50}));
    // Each row advances by 50 + 10, so row 2 starts at 100 + 120 = 220, exactly where the viewport
    // ends.
    EXPECT_EQ(row(2)->rect(), (Rect{100, 220, 200, 50}));
    EXPECT_EQ(UiSystem::HitTest(w.m, {150, 125}), row(0));
    // Row 2 lies below the viewport: a point there hits nothing.
    EXPECT_EQ(UiSystem::HitTest(w.m, {150, 240}), nullptr);

    list->scrollPosition = 1;  // 170 pixels do not fit
    // scrollPosition runs from 0 to 1 over the part that does not fit, 290 - 120 = 170. Row 4 sits
    // at 100 + 240 - 170 = 170 and ends flush with the viewport at 220.
    EXPECT_EQ(row(4)->rect(), (Rect{100, 170, 200, 50}));
    EXPECT_EQ(UiSystem::HitTest(w.m, {150, 200}), row(4));

    // ScrollBy takes a distance, not a fraction, and clamps at the start.
    list->ScrollBy(-1000);
    EXPECT_FLOAT_EQ(list->scrollPosition, 0);
    // A hidden row takes no room.
    row(0)->gameObject().SetActive(false);
    // Row 1 moves up into the first slot, and the content shrinks to 4 * 50 + 3 * 10 = 230.
    EXPECT_EQ(row(1)->rect(), (Rect{100, 100, 200, 50}));
    EXPECT_FLOAT_EQ(list->contentHeight(), 230);

    // The wheel scrolls the list under the pointer; away from the user goes back up.
    EXPECT_TRUE(UiSystem::Wheel(w.m, {150, 150}, -1));
    // One wheel step moves 40 units, and 230 - 120 = 110 do not fit, hence 40/110.
    EXPECT_FLOAT_EQ(list->scrollPosition, 40.0f / 110.0f);
    // Five steps back would be 200 units, so the position clamps at 0.
    EXPECT_TRUE(UiSystem::Wheel(w.m, {150, 150}, 5));
    EXPECT_FLOAT_EQ(list->scrollPosition, 0);
    // With no list under the pointer, the wheel is not taken.
    EXPECT_FALSE(UiSystem::Wheel(w.m, {900, 600}, 1));
}

// The viewport spans x 100 to 350 and y 100 to 220. Scroll distances now run along x, and a drag
// counts only by its sideways part.
TEST(UiLayout, AHorizontalListStacksSideBySideAndScrollsOnlyWhenAllowed) {
    UiWorld w;
    nlohmann::json cards = nlohmann::json::array();
    for (int i = 0; i < 4; ++i)
        cards.push_back({{"name", "Card" + std::to_string(i)},
                         {"components",
                          {{{"type", "Image"},
                            {"anchorMin", {0, 0.5}},
                            {"anchorMax", {0, 0.5}},
                            {"pivot", {0, 0.5}},
                            {"size", {100, 80}}}}}});
    w.Build("Shelf", {{"components", {{{"type", "Canvas"}}}},
                      {"children",
                       {{{"name", "List"},
                         {"components",
                          {{{"type", "ScrollList"},
                            {"anchorMin", {0, 0}},
                            {"anchorMax", {0, 0}},
                            {"pivot", {0, 0}},
                            {"position", {100, 100}},
                            {"size", {250, 120}},
                            {"stack", true},
                            {"horizontal", true},
                            {"spacing", 20}}}},
                         {"children", cards}}}}});
    auto* list = UiSystem::Find<ScrollList>(w.m, "Shelf/List");
    auto card = [&](int i) {
        return UiSystem::Find<Widget>(w.m, "Shelf/List/Card" + std::to_string(i));
    };
    // Four cards of 100 with 20 between: 460 wide in a 250 wide viewport, centred in its height.
    EXPECT_FLOAT_EQ(list->contentLength(), 460);
    // x is 100 + 100 + 20 = 220; y is the viewport's middle, 160, less half the card's height,
    // 120.
    EXPECT_EQ(card(1)->rect(), (Rect{220, 120, 100, 80}));
    list->ScrollBy(105);  // half of the 210 that do not fit
    EXPECT_FLOAT_EQ(list->scrollPosition, 0.5f);
    EXPECT_EQ(card(1)->rect(), (Rect{115, 120, 100, 80}));
    // A drag sideways scrolls it; an up-and-down one does not.
    ASSERT_TRUE(UiSystem::PointerDown(w.m, {300, 160}));
    UiSystem::PointerMove(w.m, {300, 60});
    EXPECT_FLOAT_EQ(list->scrollPosition, 0.5f);
    // The same press goes on, now 105 to the left, which scrolls the remaining half of the 210.
    // The pointer has left the list at y 60, yet the drag still counts.
    UiSystem::PointerMove(w.m, {195, 60});
    EXPECT_FLOAT_EQ(list->scrollPosition, 1.0f);
    UiSystem::PointerUp(w.m, {195, 60});
    // Switched off, neither a drag nor the wheel moves it.
    list->scrollable = false;
    // The wheel is still taken by the list, though it does not move it.
    EXPECT_TRUE(UiSystem::Wheel(w.m, {200, 160}, 3));
    // ScrollBy obeys the flag as well; otherwise this distance would bring the position to 0.
    list->ScrollBy(-1000);
    EXPECT_FLOAT_EQ(list->scrollPosition, 1.0f);
}

}  // namespace
}  // namespace quillet::ui
