/*
 * Drives small widget trees through pointer events, presses by path and direct setters, then
 * checks which widget is hit, which callbacks run and what state the controls keep. The helpers
 * produce template JSON, and UiWorld::Build instantiates it under a name that starts the paths
 * given to UiSystem::Find. A press is state held between calls, so the order of down, move and up
 * matters within a test. Callbacks append to local logs or counters, and comparing a whole log
 * proves both the values and that no extra call came.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "engine/audio/SilentAudioDevice.h"
#include "engine/ui/AlphaGroup.h"
#include "engine/ui/Button.h"
#include "engine/ui/DragHandler.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiSystem.h"

namespace quillet::ui {
namespace {

using test::UiWorld;

/// A widget at a top-left position and size.
nlohmann::json At(const std::string& name, const std::string& type, Vec2 pos, Vec2 size,
                  nlohmann::json extra = nlohmann::json::object(),
                  nlohmann::json children = nlohmann::json::array()) {
    // Anchors and pivot are all zero, so position is the offset of the widget's top-left corner
    // from its parent's top-left corner, and size is its full extent.
    nlohmann::json c = {
        {"type", type},    {"anchorMin", {0, 0}},        {"anchorMax", {0, 0}},
        {"pivot", {0, 0}}, {"position", {pos.x, pos.y}}, {"size", {size.x, size.y}}};
    // Merged last so that extra can replace a default as well as add keys. Callers that pass {}
    // for extra hand over a null JSON value, not an empty object, and update() throws on anything
    // but an object, hence the check.
    if (extra.is_object()) c.update(extra);
    return {{"name", name}, {"components", {c}}, {"children", children}};
}

// The result has no name; UiWorld::Build writes one into the root before it registers the
// template.
nlohmann::json CanvasOf(int sortOrder, nlohmann::json children) {
    return {{"components", {{{"type", "Canvas"}, {"sortOrder", sortOrder}}}},
            {"children", children}};
}

// Logs the path of each wired button as it clicks, in click order. The handlers capture this, so a
// Clicks object must stay alive and in place for as long as its buttons can be pressed.
struct Clicks {
    std::vector<std::string> log;
    void Wire(Machine& m, const std::string& path) {
        // The path must name an existing Button, because the result of Find is used without a
        // check. This replaces any onClick set earlier.
        UiSystem::Find<Button>(m, path)->onClick = [this, path] { log.push_back(path); };
    }
};

// The probe point (150,150) lies inside Cover, Back and Front at once, so the answer depends on
// ordering and visibility alone. Canvas order 5 beats 0 first; once Cover is out of the way, Front
// beats Back as the later sibling.
TEST(UiHitTesting, TopmostShownTargetByCanvasOrderThenTreeOrder) {
    UiWorld w;
    // Built first but sorted above: "Over" covers "Under" where they meet.
    w.Build("Over", CanvasOf(5, {At("Cover", "Image", {0, 0}, {200, 200})}));
    w.Build("Under", CanvasOf(0, {At("Back", "Button", {0, 0}, {400, 400}),
                                  At("Front", "Button", {100, 100}, {100, 100}),
                                  At("Label", "Text", {300, 300}, {50, 50})}));
    auto* cover = UiSystem::Find<Widget>(w.m, "Over/Cover");
    auto* back = UiSystem::Find<Widget>(w.m, "Under/Back");
    auto* front = UiSystem::Find<Widget>(w.m, "Under/Front");
    EXPECT_EQ(UiSystem::HitTest(w.m, {150, 150}), cover);
    // (250,250) is past Cover, which ends at 200, and past Front, which also ends at 200, so only
    // Back is left.
    EXPECT_EQ(UiSystem::HitTest(w.m, {250, 250}), back);
    // A text is not a target by default, so the button behind it takes the hit.
    EXPECT_EQ(UiSystem::HitTest(w.m, {320, 320}), back);
    // Outside every widget the result is null; the canvas itself does not count as a target.
    EXPECT_EQ(UiSystem::HitTest(w.m, {900, 600}), nullptr);

    // One change to the tree and the widget that (150,150) must hit after it.
    struct Step {
        const char* what;
        std::function<void()> change;
        Widget* expected;
    };
    GameObject& over = *UiSystem::FindObject(w.m, "Over");
    // The steps build on each other and must keep this order: the first adds the AlphaGroup that
    // the next three look up, and the last needs the canvas hidden by the one before it. Blocking
    // is switched back on before alpha goes to 0, so that step shows that transparency alone lets
    // the hit through.
    const Step steps[] = {
        {"a group that lets hits through",
         [&] { over.AddComponent<AlphaGroup>().blocksRaycasts = false; }, front},
        {"back to blocking", [&] { over.GetComponent<AlphaGroup>()->blocksRaycasts = true; },
         cover},
        {"alpha 0 hides the cover", [&] { over.GetComponent<AlphaGroup>()->alpha = 0; }, front},
        {"alpha again", [&] { over.GetComponent<AlphaGroup>()->alpha = 0.3f; }, cover},
        {"a hidden canvas", [&] { over.SetActive(false); }, front},
        {"a later sibling hidden", [&] { front->gameObject().SetActive(false); }, back},
    };
    for (const Step& s : steps) {
        s.change();
        EXPECT_EQ(UiSystem::HitTest(w.m, {150, 150}), s.expected) << s.what;
    }
    // The group's alpha is 0.3 by now, so it is the inactive canvas that makes Cover count as not
    // shown.
    EXPECT_FALSE(UiSystem::Shown(*cover));
    EXPECT_TRUE(UiSystem::Shown(*back));
}

// Play spans y 0 to 50 and Quit y 100 to 150, so (10,10) is on Play and (10,110) on Quit.
TEST(UiHitTesting, ClickIsDownAndUpOnTheSameButton) {
    UiWorld w;
    w.Build("Menu",
            CanvasOf(0, {At("Play", "Button", {0, 0}, {100, 50}, {},
                            {At("Label", "Text", {0, 0}, {100, 50}, {{"raycastTarget", true}})}),
                         At("Quit", "Button", {0, 100}, {100, 50})}));
    Clicks clicks;
    clicks.Wire(w.m, "Menu/Play");
    clicks.Wire(w.m, "Menu/Quit");
    auto* play = UiSystem::Find<Button>(w.m, "Menu/Play");

    // The label is hit; the click goes to the button it sits on.
    EXPECT_TRUE(UiSystem::PointerDown(w.m, {10, 10}));
    // The pressed state is set on the button, although the widget hit was its child label.
    EXPECT_TRUE(play->pressed);
    EXPECT_TRUE(UiSystem::PointerUp(w.m, {20, 20}));
    EXPECT_FALSE(play->pressed);
    EXPECT_EQ(clicks.log, (std::vector<std::string>{"Menu/Play"}));

    // Down on one, up on the other: neither clicks.
    UiSystem::PointerDown(w.m, {10, 10});
    // Leaving the button clears its pressed look while the pointer is still down.
    UiSystem::PointerMove(w.m, {10, 110});
    EXPECT_FALSE(play->pressed);
    UiSystem::PointerUp(w.m, {10, 110});
    // The count is still 1 from the first click: Play missed the release and Quit missed the
    // press.
    EXPECT_EQ(clicks.log.size(), 1u);

    // Empty space is not taken, so the game sees it.
    EXPECT_FALSE(UiSystem::PointerDown(w.m, {600, 600}));
    // A down that hits nothing does not start a hold, so the matching up is not taken either.
    EXPECT_FALSE(UiSystem::PointerHeld(w.m));
    EXPECT_FALSE(UiSystem::PointerUp(w.m, {600, 600}));
}

// Press by path must obey the same limits as a pointer: the button's own flag, the flag and alpha
// of a group above it, and an active canvas.
TEST(UiHitTesting, PressByPathHonoursInteractableAndVisibility) {
    UiWorld w;
    GameObject& menu = w.Build("Menu", CanvasOf(0, {At("Group", "Widget", {0, 0}, {400, 400}, {},
                                                       {At("Go", "Button", {0, 0}, {100, 50})})}));
    Clicks clicks;
    clicks.Wire(w.m, "Menu/Group/Go");
    auto* go = UiSystem::Find<Button>(w.m, "Menu/Group/Go");
    GameObject& group = *UiSystem::FindObject(w.m, "Menu/Group");
    auto& alpha = group.AddComponent<AlphaGroup>();

    // A change to make, and whether a press after it must click.
    struct Case {
        const char* what;
        std::function<void()> set;
        bool clicks;
    };
    // The changes add up. Each blocking one is undone by the next entry, so a refusal has a single
    // cause; only the last stays in force. Four entries expect a click, which is the total checked
    // at the end.
    const Case cases[] = {
        {"plain", [] {}, true},
        {"not interactable", [&] { go->interactable = false; }, false},
        {"interactable again", [&] { go->interactable = true; }, true},
        {"group not interactable", [&] { alpha.interactable = false; }, false},
        {"group back", [&] { alpha.interactable = true; }, true},
        {"group transparent", [&] { alpha.alpha = 0; }, false},
        {"group visible", [&] { alpha.alpha = 1; }, true},
        {"canvas hidden", [&] { menu.SetActive(false); }, false},
    };
    for (const Case& c : cases) {
        c.set();
        // Counting from here ties each click to its own case, so a press that returns true without
        // running onClick is caught, and so is the reverse.
        size_t before = clicks.log.size();
        EXPECT_EQ(UiSystem::Press(w.m, "Menu/Group/Go"), c.clicks) << c.what;
        EXPECT_EQ(clicks.log.size() - before, c.clicks ? 1u : 0u) << c.what;
    }
    // Every click, and only a click, sounds.
    auto* silent = dynamic_cast<SilentAudioDevice*>(&w.m.audio());
    // An assertion that stops the test, since the pointer is used right after it.
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(silent->PlayCount("Click"), static_cast<int>(clicks.log.size()));
    // Objects of a hidden canvas are still found, so tests can read them.
    EXPECT_EQ(UiSystem::Find<Button>(w.m, "Menu/Group/Go"), go);
    // A missing child and a missing root both give false rather than an error.
    EXPECT_FALSE(UiSystem::Press(w.m, "Menu/Group/Missing"));
    EXPECT_FALSE(UiSystem::Press(w.m, "Nowhere/Go"));
    // A pointer down on a group that is not interactable blocks but does not click.
    menu.SetActive(true);
    // The group's alpha is back at 1 from the table, so the group is visible and only its
    // interactable flag stops the click.
    alpha.interactable = false;
    EXPECT_TRUE(UiSystem::PointerDown(w.m, {10, 10}));
    EXPECT_FALSE(go->pressed);
    UiSystem::PointerUp(w.m, {10, 10});
    EXPECT_EQ(clicks.log.size(), 4u);
}

// The track runs from x 100 to 300 and the values from -80 to 20, so two pixels of pointer travel
// change the value by one.
TEST(UiControls, SliderFollowsThePointerWithinItsRange) {
    UiWorld w;
    w.Build("Options", CanvasOf(0, {At("Volume", "Slider", {100, 100}, {200, 20},
                                       {{"minValue", -80}, {"maxValue", 20}, {"value", 0}})}));
    auto* s = UiSystem::Find<Slider>(w.m, "Options/Volume");
    std::vector<float> seen;
    s->onValueChanged = [&](float v) { seen.push_back(v); };

    UiSystem::PointerDown(w.m, {150, 110});  // a quarter of the way
    // (150 - 100) / 200 = 0.25, and -80 + 0.25 * 100 = -55. The press itself already moves the
    // slider.
    EXPECT_FLOAT_EQ(s->value, -55);
    UiSystem::PointerMove(w.m, {250, 400});  // off the slider vertically: still follows x
    EXPECT_FLOAT_EQ(s->value, -5);
    UiSystem::PointerMove(w.m, {900, 110});  // past the end: clamped
    EXPECT_FLOAT_EQ(s->value, 20);
    UiSystem::PointerMove(w.m, {901, 110});  // no change, no call
    UiSystem::PointerUp(w.m, {901, 110});
    UiSystem::PointerMove(w.m, {100, 110});  // released: no longer follows
    // Three calls for five pointer events that carry a position on the slider's axis after the
    // press began or ended: x 901 clamps to the same 20, and the move after release is ignored.
    EXPECT_EQ(seen, (std::vector<float>{-55, -5, 20}));

    s->wholeNumbers = true;
    // -80 + 0.333 * 100 = -46.7, which becomes -47 with whole numbers on; cutting off the fraction
    // would give -46.
    s->SetNormalizedValue(0.333f);
    EXPECT_FLOAT_EQ(s->value, -47);
    // NaN is refused and the old value stays.
    s->SetValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(s->value, -47);
}

TEST(UiControls, TogglesAndDropdowns) {
    UiWorld w;
    w.Build("Options", CanvasOf(0, {At("Sound", "Toggle", {0, 0}, {40, 40}, {{"isOn", true}}),
                                    At("Language", "Dropdown", {100, 0}, {200, 40},
                                       {{"options", {"English", "한국어", "中文"}}}),
                                    At("Behind", "Button", {100, 40}, {200, 200})}));
    auto* sound = UiSystem::Find<Toggle>(w.m, "Options/Sound");
    std::vector<bool> states;
    sound->onValueChanged = [&](bool on) { states.push_back(on); };
    // The toggle starts on, so this click turns it off and the press by path below turns it on
    // again: the log reads false, true.
    UiSystem::PointerDown(w.m, {10, 10});
    UiSystem::PointerUp(w.m, {10, 10});
    EXPECT_TRUE(UiSystem::Press(w.m, "Options/Sound"));
    sound->interactable = false;
    // A toggle that is not interactable refuses the press and adds nothing to the log.
    EXPECT_FALSE(UiSystem::Press(w.m, "Options/Sound"));
    EXPECT_EQ(states, (std::vector<bool>{false, true}));

    auto* lang = UiSystem::Find<Dropdown>(w.m, "Options/Language");
    int behindClicks = 0;
    UiSystem::Find<Button>(w.m, "Options/Behind")->onClick = [&] { ++behindClicks; };
    std::vector<int> chosen;
    lang->onValueChanged = [&](int v) { chosen.push_back(v); };
    // The closed dropdown covers y 0 to 40; a click there opens it. Its three rows of 40 then hang
    // below, from y 40 to 160.
    UiSystem::PointerDown(w.m, {150, 20});
    UiSystem::PointerUp(w.m, {150, 20});
    ASSERT_TRUE(lang->expanded);
    // The third row (120..160) lies over the button behind: the list takes the click.
    EXPECT_TRUE(UiSystem::PointerDown(w.m, {150, 140}));
    UiSystem::PointerUp(w.m, {150, 140});
    EXPECT_FALSE(lang->expanded);
    // Row 2 was clicked, so the third option is selected.
    EXPECT_EQ(lang->selectedText(), "中文");
    EXPECT_EQ(behindClicks, 0);
    // Open, then a click outside the list closes it and changes nothing.
    EXPECT_TRUE(UiSystem::Press(w.m, "Options/Language"));
    UiSystem::PointerDown(w.m, {50, 500});
    UiSystem::PointerUp(w.m, {50, 500});
    EXPECT_FALSE(lang->expanded);
    // Out-of-range indexes clamp to 0..2. 7 becomes 2, which is already selected and makes no
    // call; -3 becomes 0 and makes one. The log is therefore 2, 0.
    lang->SetValue(7);
    lang->SetValue(-3);
    EXPECT_EQ(chosen, (std::vector<int>{2, 0}));
    // Near the bottom of the screen the list opens upwards, still in option order.
    lang->position.y = 660;
    // The dropdown now ends at 700, and 120 more for the rows would pass the 720 high frame. The
    // list starts at 660 - 120 = 540 instead, and its last row ends at 660, where the dropdown
    // begins.
    EXPECT_EQ(lang->OptionRect(0), (Rect{100, 540, 200, 40}));
    EXPECT_EQ(lang->OptionRect(2), (Rect{100, 620, 200, 40}));
}

TEST(UiControls, InputFieldLimitsCountUtf16UnitsAndEditsEndOnClickElsewhere) {
    UiWorld w;
    w.Build("Lobby", CanvasOf(0, {At("Name", "InputField", {0, 0}, {300, 40},
                                     {{"characterLimit", 5}, {"text", "abcdefgh"}}),
                                  At("Other", "Image", {0, 100}, {100, 100})}));
    auto* f = UiSystem::Find<InputField>(w.m, "Lobby/Name");
    // The limit applies to text from the template too: eight letters are cut to five.
    EXPECT_EQ(f->text, "abcde");  // content text cut at wake-up

    // The text to start from, what is typed after it, and what must remain under the limit of 5.
    struct Case {
        const char* start;
        const char* typed;
        const char* expected;
    };
    // "😀" is two UTF-16 units and never split; Hangul is one unit per syllable.
    const Case cases[] = {
        {"", "한국어입니다", "한국어입니"},
        {"abc", "😀😀", "abc😀"},
        {"abcd", "😀", "abcd"},
        {"ab", "\xff\xfe", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},  // malformed bytes become U+FFFD
    };
    for (const Case& c : cases) {
        // SetText replaces the whole text, so the cases do not depend on each other. In the
        // second, 3 units plus 2 fill the limit and the second emoji is dropped; in the third, 4 +
        // 2 = 6 is too long, so nothing is added.
        f->SetText(c.start);
        f->Insert(c.typed);
        EXPECT_EQ(f->text, c.expected) << c.typed;
    }
    f->SetText("a😀");
    // One Backspace removes the whole emoji, not half of its two-unit pair.
    f->Backspace();
    EXPECT_EQ(f->text, "a");

    std::vector<std::string> ended;
    f->onEndEdit = [&](const std::string& t) { ended.push_back(t); };
    UiSystem::PointerDown(w.m, {10, 10});
    UiSystem::PointerUp(w.m, {10, 10});
    EXPECT_EQ(UiSystem::FocusedField(w.m), f);
    f->Insert("bc");
    // The down alone ends the edit, with no wait for the up. The text was "a" when focus came, and
    // "bc" was inserted, so onEndEdit gets "abc" once.
    UiSystem::PointerDown(w.m, {10, 150});  // another widget
    EXPECT_EQ(UiSystem::FocusedField(w.m), nullptr);
    EXPECT_FALSE(f->focused);
    EXPECT_EQ(ended, (std::vector<std::string>{"abc"}));
    f->interactable = false;
    // A field that is not interactable ignores Insert even when code calls it directly.
    f->Insert("zz");
    EXPECT_EQ(f->text, "abc");
}

// Records each drag delta it is given, one entry per OnDrag call.
class Turner : public Component, public DragHandler {
public:
    std::vector<Vec2> drags;
    void OnDrag(Vec2 delta) override { drags.push_back(delta); }
};

// The button is pressed but the drag handler sits on its parent, so drags must find their way up
// the tree. The 1080 high window over the 720 high frame gives the scale of 1.5.
TEST(UiControls, DragsReachHandlersInWindowPixelsAndOverrideAButtonPressInAList) {
    UiWorld w;
    w.m.device().screenWidth = 1920;
    w.m.device().screenHeight = 1080;
    w.Build("Lobby", CanvasOf(0, {At("Preview", "Image", {0, 0}, {300, 300}, {},
                                     {At("Hint", "Button", {0, 0}, {300, 40})})}));
    auto& turner = UiSystem::FindObject(w.m, "Lobby/Preview")->AddComponent<Turner>();
    int hints = 0;
    UiSystem::Find<Button>(w.m, "Lobby/Preview/Hint")->onClick = [&] { ++hints; };

    // A short wobble on the button stays a click.
    UiSystem::PointerDown(w.m, {10, 10});
    UiSystem::PointerMove(w.m, {14, 10});
    UiSystem::PointerUp(w.m, {14, 10});
    EXPECT_EQ(hints, 1);
    EXPECT_TRUE(turner.drags.empty());

    // A long drag turns the preview (deltas scaled by 1.5 to window pixels) and does not click.
    UiSystem::PointerDown(w.m, {10, 10});
    UiSystem::PointerMove(w.m, {30, 10});
    // The moves are (20,0) and (-10,2) in reference units, or (30,0) and (-15,3) after scaling;
    // the first delta counts the full way from the press point. The release at (20,12) is still on
    // the button, so it is the drag that cancels the click.
    UiSystem::PointerMove(w.m, {20, 12});
    UiSystem::PointerUp(w.m, {20, 12});
    EXPECT_EQ(hints, 1);
    EXPECT_EQ(turner.drags, (std::vector<Vec2>{{30, 0}, {-15, 3}}));
}

TEST(UiText, LocalisedTextsFollowTheLanguageAndTheirArguments) {
    UiWorld w;
    ASSERT_TRUE(w.m.localisation()
                    .LoadText("en", R"({"UI.Hello": "Hello {0}", "UI.Play": "Play"})", "en")
                    .ok());
    ASSERT_TRUE(w.m.localisation()
                    .LoadText("ko", R"({"UI.Hello": "안녕 {0}", "UI.Play": "시작"})", "ko")
                    .ok());
    // Chosen before Build, so the keyed text is already filled in when it is first read, without a
    // Step.
    w.m.localisation().SetLanguage("en");
    w.Build("Lobby", CanvasOf(0, {At("Play", "Text", {0, 0}, {100, 40},
                                     {{"localisationKey", "UI.Play"}, {"alignment", "LowerRight"}}),
                                  At("Hello", "Text", {0, 50}, {100, 40})}));
    auto* play = UiSystem::Find<Text>(w.m, "Lobby/Play");
    auto* hello = UiSystem::Find<Text>(w.m, "Lobby/Hello");
    EXPECT_EQ(play->text, "Play");
    EXPECT_EQ(play->alignment, TextAlignment::LowerRight);
    EXPECT_EQ(HorizontalPart(play->alignment), 2);
    EXPECT_EQ(VerticalPart(play->alignment), 2);
    // Setting the key and then the arguments updates the text at once; "Mina" takes the place of
    // {0}.
    hello->SetLocalisationKey("UI.Hello");
    hello->SetFormatArgs({"Mina"});
    EXPECT_EQ(hello->text, "Hello Mina");

    w.m.localisation().SetLanguage("ko");
    // The texts are read after one frame has run in the new language. The arguments given earlier
    // are kept and used in the new string.
    w.m.Step(1.0 / 60);
    EXPECT_EQ(play->text, "시작");
    EXPECT_EQ(hello->text, "안녕 Mina");
    // A text without a key keeps what code wrote.
    hello->localisationKey.clear();
    // The key is cleared before the text is written; with a key still set, the language change
    // would replace the text.
    hello->text = "fixed";
    w.m.localisation().SetLanguage("en");
    w.m.Step(1.0 / 60);
    EXPECT_EQ(hello->text, "fixed");
    // Play still follows the language, which shows that the switch did reach the texts in this
    // frame.
    EXPECT_EQ(play->text, "Play");
}

TEST(UiText, ContentRefusesAnUnknownAlignment) {
    UiWorld w;
    // Registered and instantiated by hand because UiWorld::Build throws when the result is null,
    // and null is the expected result here.
    w.m.content().AddTemplate(
        "Bad",
        {{"name", "Bad"},
         {"components", {{{"type", "Canvas"}}}},
         {"children",
          {{{"name", "T"}, {"components", {{{"type", "Text"}, {"alignment", "Sideways"}}}}}}}});
    // A bad alignment in a child makes the whole tree fail to build; it does not fall back to a
    // default.
    EXPECT_EQ(w.m.Instantiate("Bad"), nullptr);
}

}  // namespace
}  // namespace quillet::ui
