/*
 * Checks popups, alerts, tabs and random backdrops on one machine that has a UIManager and its
 * canvas layers. SetUp loads a small scene that names the layers and runs a frame, and MakePopup
 * then adds closed popups to the popup layer. Opening and closing are animations that need frames:
 * the tests step 0.2 seconds to outlast the 0.1 seconds of a popup, and less or nothing to catch
 * it halfway. What is drawn over what is read from the order of a layer's children, where later
 * means on top.
 */
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "engine/Machine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/GameComponents.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopup.h"
#include "game/ui/UIPopupAlert.h"
#include "game/ui/UITab.h"
#include "game/ui/UIViewBackdrop.h"
#include "support/TestWorld.h"

namespace quillet {
namespace {

using nlohmann::json;
using ui::UiSystem;

/// A popup that counts its hooks.
class CountingPopup : public UIPopup {
public:
    // Goes up when an opening has finished, not when it starts, so it also tells how many openings
    // ran to their end.
    int opened = 0;
    void OnOpen() override { ++opened; }
    // Passes on the fields that popups share, which lets the JSON in MakePopup set onOffTime and
    // showWhitecard on this class.
    static void Describe(Fields<CountingPopup>& f) { DescribePopup(f); }
};

/// One machine with a scene holding a UIManager and its layers, as the lobby has them.
struct Popups : testing::Test {
    std::unique_ptr<test::TestWorld> world;

    void SetUp() override {
        test::TestWorld::Options o;
        o.machines = 1;
        o.logLevel = LogLevel::Debug;
        // The component types have to be registered before the scene loads, because its builder
        // creates them from the type names in the JSON.
        o.setup = [](Machine& m, int) {
            RegisterGameComponents(m.content().registry());
            m.content().registry().Register<CountingPopup>("CountingPopup");
            m.scenes().RegisterSceneBuilder("Screen", [](Machine& machine, Scene& scene) {
                // The manager gets its layers by name. Those under hiddenLayers stay out of sight
                // until ShowCanvas is called for them.
                json ui = {{"name", "UI"},
                           {"components",
                            {{{"type", "UIManager"},
                              {"layers", {"Popup Canvas", "Popup Canvas Over Fade"}},
                              {"hiddenLayers", {"Loading Canvas", "Fade Canvas"}}}}}};
                return machine.content().InstantiateDescription(ui, "test", nullptr, &scene) !=
                       nullptr;
            });
            m.scenes().LoadScene("Screen");
        };
        world = std::make_unique<test::TestWorld>(o);
        world->Step();
    }

    Machine& m() { return world->machine(0); }
    UIManager& manager() { return *UIManager::Instance(m()); }
    GameObject& layer(const char* name) { return *UiSystem::FindObject(m(), name); }

    /// A popup object inside the popup layer, closed until opened.
    CountingPopup& MakePopup(const std::string& name, bool whitecard = false) {
        json desc = {
            {"name", name},
            {"active", false},
            {"components",
             {{{"type", "Widget"}, {"size", {300, 200}}},
              {{"type", "CountingPopup"}, {"onOffTime", 0.1}, {"showWhitecard", whitecard}}}}};
        GameObject* o = m().content().InstantiateDescription(
            desc, "test", &layer(UIManager::kPopupCanvas).transform());
        return *o->GetComponent<CountingPopup>();
    }
    std::vector<std::string> LayerChildren(const char* name) {
        std::vector<std::string> out;
        // A destroyed object may still be among the children, so it is left out to keep the list
        // to what really remains.
        for (Transform* t : layer(name).transform().children())
            if (!t->gameObject().isDestroyed()) out.push_back(t->gameObject().name());
        return out;
    }
    // The key is taken up in the next frame, so the step belongs to the press.
    void PressBack() {
        m().input().PressBack();
        world->Step();
    }
};

TEST_F(Popups, OpeningScalesUpBehindABackdropAndEndsInOnOpen) {
    CountingPopup& popup = MakePopup("Shop");
    popup.Open();
    // Open only starts the animation, but the object is active and its backdrop in place before
    // any frame has run.
    EXPECT_TRUE(popup.isOpening);
    EXPECT_TRUE(popup.gameObject().activeSelf());
    // The backdrop is drawn directly behind the popup.
    EXPECT_EQ(LayerChildren(UIManager::kPopupCanvas),
              (std::vector<std::string>{"Popup Back", "Shop"}));
    ASSERT_TRUE(popup.background);
    auto* dim = popup.background->GetComponent<ui::Image>();
    ASSERT_NE(dim, nullptr);
    EXPECT_NEAR(dim->color.a, 0.6f, 1e-3);
    // Starts below any scale the popup can have, so the first sample, taken before a frame runs,
    // counts as rising. After that each sample must be strictly larger than the one before.
    float last = -1;
    bool rising = true;
    while (popup.isOpening) {
        float s = popup.transform().localScale().x;
        rising = rising && s > last;
        last = s;
        world->Step();
    }
    EXPECT_TRUE(rising);
    EXPECT_EQ(popup.transform().localScale(), Vec3(1.0f));
    EXPECT_EQ(popup.opened, 1);
    EXPECT_TRUE(popup.isSettled());
    // No flash, because MakePopup leaves showWhitecard off unless asked.
    EXPECT_FALSE(popup.whitecard);
}

TEST_F(Popups, ASecondCloseIsIgnoredAndTheClosedPopupLeavesNothingBehind) {
    CountingPopup& popup = MakePopup("Options");
    popup.Open();
    world->StepSeconds(0.2);
    popup.Close();
    ASSERT_TRUE(popup.isClosing);
    // A Ref turns false when its object is destroyed. Keeping one here lets the test see the end
    // of the backdrop without going through the popup.
    Ref<GameObject> back = popup.background;
    world->Step();
    float alphaEarly = back->GetComponent<ui::Image>()->color.a;
    EXPECT_LT(alphaEarly, 0.6f);
    popup.Close();  // ignored: the animation runs on unchanged
    world->StepSeconds(0.2);
    EXPECT_FALSE(popup.gameObject().activeSelf());
    EXPECT_FALSE(popup.isClosing);
    EXPECT_EQ(popup.transform().localScale(), Vec3(0.0f));
    EXPECT_FALSE(back);
    EXPECT_EQ(LayerChildren(UIManager::kPopupCanvas), (std::vector<std::string>{"Options"}));
    // Opened again later, it is the same object and shows again.
    popup.Open();
    world->StepSeconds(0.2);
    EXPECT_TRUE(popup.isSettled());
    EXPECT_EQ(popup.opened, 2);
}

TEST_F(Popups, StackedPopupsDarkenTheScreenOnceUnderTheTopBackdrop) {
    CountingPopup& name = MakePopup("Nickname");
    CountingPopup& news = MakePopup("News");
    // -1 stands for a popup without a backdrop and cannot be mistaken for a real alpha.
    auto alpha = [](CountingPopup& p) {
        return p.background ? p.background->GetComponent<ui::Image>()->color.a : -1.0f;
    };
    name.Open();
    world->StepSeconds(0.2);
    news.Open();
    world->StepSeconds(0.2);
    // One backdrop darkens the screen, drawn right behind the popup on top.
    EXPECT_EQ(LayerChildren(UIManager::kPopupCanvas),
              (std::vector<std::string>{"Popup Back", "Nickname", "Popup Back", "News"}));
    EXPECT_FLOAT_EQ(alpha(name), 0.0f);
    EXPECT_NEAR(alpha(news), 0.6f, 1e-3);
    // Closing the top one hands the backdrop back at once: the screen never gets lighter or
    // darker in between.
    news.Close();
    // No frame has run since Close, so the handover takes place inside the call.
    EXPECT_FALSE(news.background);
    EXPECT_NEAR(alpha(name), 0.6f, 1e-3);
    world->StepSeconds(0.2);
    // The closed popup stays in the layer as an inactive object that can be opened again; only its
    // backdrop is gone.
    EXPECT_EQ(LayerChildren(UIManager::kPopupCanvas),
              (std::vector<std::string>{"Popup Back", "Nickname", "News"}));
    // The last one fades its backdrop out as usual.
    name.Close();
    world->Step();
    EXPECT_LT(alpha(name), 0.6f);
    EXPECT_GT(alpha(name), 0.0f);
}

TEST_F(Popups, TheFlashCoversAQuarterSecondThenFadesInRealTimeAndGoes) {
    CountingPopup& popup = MakePopup("Box", true);
    popup.Open();
    ASSERT_TRUE(popup.whitecard);
    EXPECT_EQ(LayerChildren(UIManager::kPopupCanvas),
              (std::vector<std::string>{"Popup Back", "Box", "Whitecard"}));
    Ref<ui::Image> flash(popup.whitecard->GetComponent<ui::Image>());
    // 0.2 seconds is still inside the quarter second of full cover, so the alpha must be exactly
    // 1.
    world->StepSeconds(0.2);
    EXPECT_FLOAT_EQ(flash->color.a, 1.0f);
    // A slowed game does not slow the fade.
    m().clock().setTimeScale(0.5);
    world->StepSeconds(0.75);
    EXPECT_GT(flash->color.a, 0.0f);
    EXPECT_LT(flash->color.a, 0.8f);
    m().clock().setTimeScale(1.0);
    world->StepSeconds(0.4);
    // The flash is invisible by now but still exists, as it is read here. Its object goes some
    // time during the next 0.4 seconds.
    EXPECT_FLOAT_EQ(flash->color.a, 0.0f);
    world->StepSeconds(0.4);
    EXPECT_FALSE(popup.whitecard);
}

TEST_F(Popups, TheBackKeyClosesEveryOpenPopupUnlessTheOverlayOrTheFadeShows) {
    struct Case {
        const char* layerShown;
        bool closes;
    };
    const Case cases[] = {
        {nullptr, true}, {UIManager::kLoadingCanvas, false}, {UIManager::kFadeCanvas, false}};
    CountingPopup& a = MakePopup("A");
    CountingPopup& b = MakePopup("B");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layerShown ? c.layerShown : "nothing over the popups");
        a.Open();
        b.Open();
        world->StepSeconds(0.2);
        // The layer is shown after both popups have settled, so it is the only thing that can keep
        // the key from closing them.
        if (c.layerShown) manager().ShowCanvas(c.layerShown);
        PressBack();
        EXPECT_EQ(a.isClosing, c.closes);
        EXPECT_EQ(b.isClosing, c.closes);
        world->StepSeconds(0.2);
        EXPECT_EQ(a.gameObject().activeSelf(), !c.closes);
        EXPECT_EQ(b.gameObject().activeSelf(), !c.closes);
        if (c.layerShown) manager().HideCanvas(c.layerShown);
        // The same two popups serve the next case. Where the layer held the key back they are
        // still open, and these calls close them.
        a.Close();
        b.Close();
        world->StepSeconds(0.2);
    }
    // One still opening stays open while the settled one closes.
    a.Open();
    world->StepSeconds(0.2);
    // No step follows, so this popup is still opening when the key arrives, while the other has
    // settled.
    b.Open();
    PressBack();
    EXPECT_TRUE(a.isClosing);
    EXPECT_FALSE(b.isClosing);
    world->StepSeconds(0.2);
    EXPECT_FALSE(a.gameObject().activeSelf());
    // The key did not cut the opening short either: it ran on to its end.
    EXPECT_TRUE(b.isSettled());
    EXPECT_TRUE(m().log().Contains("Closing: A"));
}

TEST_F(Popups, AlertsPickTheirTemplateByTheCancelCallbackAndRunEachCallbackOnce) {
    int accepted = 0, cancelled = 0;
    UIPopupAlert* one = manager().ShowAlert("Plain text, not a key", [&] { ++accepted; });
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->gameObject().name(), "Alert Popup 1");
    EXPECT_EQ(one->text(), "Plain text, not a key");
    // With one callback the template has no Cancel button to find.
    EXPECT_EQ(UiSystem::FindObject(one->gameObject(), "Panel/Cancel"), nullptr);
    UIPopupAlert* two = manager().ShowAlert(
        "Sure?", [&] { ++accepted; }, [&] { ++cancelled; });
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->gameObject().name(), "Alert Popup 2");
    // The newest is drawn last.
    EXPECT_EQ(LayerChildren(UIManager::kPopupCanvas).back(), "Alert Popup 2");
    world->StepSeconds(0.2);
    // Pressing by path goes through the button itself, so this also checks that the template's
    // buttons are wired to the alert.
    ASSERT_TRUE(UiSystem::Press(m(), "Popup Canvas/Alert Popup 2/Panel/Cancel"));
    // A second answer while it closes does nothing.
    UiSystem::Press(m(), "Popup Canvas/Alert Popup 2/Panel/OK");
    // Whether the closing alert still took the press on OK does not matter here, only that no
    // callback ran because of it.
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(accepted, 0);
    world->StepSeconds(0.2);
    EXPECT_FALSE(two->isOpen());
    // A press while the alert still opens answers it; it closes when the opening ends.
    UIPopupAlert* three = manager().ShowAlert("Quick", [&] { ++accepted; });
    three->OnAcceptButton();
    // The alert already has its answer, so the second call leaves the count at 1.
    three->OnAcceptButton();
    EXPECT_EQ(accepted, 1);
    // Long enough for the rest of the opening and for the closing that follows it.
    world->StepSeconds(0.3);
    EXPECT_FALSE(three->isOpen());
    // The first alert has stayed open all along while the others came and went, and its OK takes
    // the count from 1 to 2.
    EXPECT_TRUE(one->isSettled());
    ASSERT_TRUE(UiSystem::Press(m(), "Popup Canvas/Alert Popup 1/Panel/OK"));
    EXPECT_EQ(accepted, 2);
    // Localised alerts show the key's text.
    UIPopupAlert* four = manager().ShowAlertLocalized("UI.Message.network", [] {});
    EXPECT_EQ(four->text(), m().localisation().Get("UI.Message.network"));
    // Rules out that the lookup and the alert merely agree on handing back the key itself.
    EXPECT_NE(four->text(), "UI.Message.network");
}

TEST_F(Popups, AnAlertClosedByTheBackKeyRunsNeitherCallback) {
    int calls = 0;
    UIPopupAlert* alert = manager().ShowAlert(
        "Quit?", [&] { ++calls; }, [&] { ++calls; });
    // The alert has to settle first, since the back key passes over a popup that is still opening.
    world->StepSeconds(0.2);
    PressBack();
    world->StepSeconds(0.2);
    EXPECT_FALSE(alert->isOpen());
    // Both callbacks raise the same counter, so zero rules out either of them.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(manager().OpenAlerts().empty());
}

TEST_F(Popups, AlertsOverTheFadeAndMissingLayers) {
    // The last argument selects the layer over the fade, and the empty braces before it mean no
    // cancel callback.
    UIPopupAlert* over = manager().ShowAlert(
        "Maintenance", [] {}, {}, true);
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(over->transform().parent(), &layer(UIManager::kPopupCanvasOverFade).transform());
    manager().CloseAllAlert();  // still opening: ignored
    world->StepSeconds(0.2);
    // The alert has settled by now, so the same call that was ignored before closes it.
    manager().CloseAllAlert();
    world->StepSeconds(0.2);
    EXPECT_TRUE(manager().OpenAlerts().empty());

    // Without the layer no alert opens and its callback never runs.
    layer(UIManager::kPopupCanvasOverFade).SetActive(false);
    bool ran = false;
    // An inactive layer counts as missing. The null return is how the caller learns that no answer
    // will come.
    EXPECT_EQ(manager().ShowAlert(
                  "x", [&] { ran = true; }, {}, true),
              nullptr);
    world->StepSeconds(0.5);
    EXPECT_FALSE(ran);

    manager().ShowCanvas("Shop Canvas");
    EXPECT_TRUE(m().log().Contains("The canvas with name of Shop Canvasisn't exist."));
    EXPECT_FALSE(manager().IsCanvasShowing("Shop Canvas"));
    EXPECT_FALSE(manager().IsCanvasShowing(UIManager::kLoadingCanvas));
    // The busy overlay is the loading canvas, the one that also holds back the back key in the
    // test further up.
    manager().ShowBusy();
    EXPECT_TRUE(manager().IsCanvasShowing(UIManager::kLoadingCanvas));
    manager().HideBusy();
    EXPECT_FALSE(manager().IsCanvasShowing(UIManager::kLoadingCanvas));

    // An alert opened without values only warns; a closed alert is gone from its layer.
    UIPopupAlert* alert = manager().ShowAlert("x", [] {});
    world->StepSeconds(0.2);
    alert->Open();
    // The warning changes nothing else: the alert stays open with the text it had.
    EXPECT_TRUE(alert->isSettled());
    EXPECT_EQ(alert->text(), "x");
    alert->Close();
    world->StepSeconds(0.2);
    // The list is empty because an alert is removed together with its backdrop, while a popup from
    // MakePopup would stay behind inactive.
    EXPECT_EQ(LayerChildren(UIManager::kPopupCanvas), std::vector<std::string>{});
    EXPECT_TRUE(m().log().Contains("UIPopupAlert shouldn't be open without parameters"));
}

TEST_F(Popups, APreselectedTabShowsExactlyOnePanelInTheTabColours) {
    // Buttons and panels are named by their paths below the tab object and belong together by
    // position, so index 1 means Skins in both lists.
    json tab = {{"name", "Tabs"},
                {"components",
                 {{{"type", "Widget"}},
                  {{"type", "UITab"},
                   {"selectedColor", "#22A35A"},
                   {"unSelecteedColor", "#0F172A"},
                   {"tabButtons", {"Strip/Heroes", "Strip/Skins"}},
                   {"tabContents", {"Heroes Panel", "Skins Panel"}}}}}};
    // Builds a button with the parts the tab recolours: its own image, the text of its label and
    // the image of its icon.
    auto tabButton = [](const char* name) {
        return json{{"name", name},
                    {"components", {{{"type", "Button"}}, {{"type", "Image"}}}},
                    {"children",
                     {{{"name", "Label"}, {"components", {{{"type", "Text"}}}}},
                      {{"name", "Icon"}, {"components", {{{"type", "Image"}}}}}}}};
    };
    tab["children"] = {{{"name", "Strip"}, {"children", {tabButton("Heroes"), tabButton("Skins")}}},
                       {{"name", "Heroes Panel"}, {"components", {{{"type", "Widget"}}}}},
                       {{"name", "Skins Panel"}, {"components", {{{"type", "Widget"}}}}}};
    GameObject* o = m().content().InstantiateDescription(
        tab, "test", &layer(UIManager::kPopupCanvas).transform());
    auto* strip = o->GetComponent<UITab>();
    // Called before any frame has run for the new object, so a choice made in code must work
    // without one.
    strip->OnTabButton(1);
    EXPECT_FALSE(UiSystem::FindObject(*o, "Heroes Panel")->activeSelf());
    EXPECT_TRUE(UiSystem::FindObject(*o, "Skins Panel")->activeSelf());
    // The two colours swap roles between background and content. The selected button has the
    // unselected colour behind a label and icon in the selected one, while the other button has
    // the selected colour behind a white label.
    Color green = strip->selectedColor, navy = strip->unSelecteedColor;
    EXPECT_EQ(UiSystem::Find<ui::Image>(*o, "Strip/Skins")->color, navy);
    EXPECT_EQ(UiSystem::Find<ui::Text>(*o, "Strip/Skins/Label")->color, green);
    EXPECT_EQ(UiSystem::Find<ui::Image>(*o, "Strip/Skins/Icon")->color, green);
    EXPECT_EQ(UiSystem::Find<ui::Image>(*o, "Strip/Heroes")->color, green);
    EXPECT_EQ(UiSystem::Find<ui::Text>(*o, "Strip/Heroes/Label")->color, Color::White());
    // The player's press switches it.
    ASSERT_TRUE(UiSystem::Press(m(), "Popup Canvas/Tabs/Strip/Heroes"));
    EXPECT_TRUE(UiSystem::FindObject(*o, "Heroes Panel")->activeSelf());
    EXPECT_FALSE(UiSystem::FindObject(*o, "Skins Panel")->activeSelf());
    EXPECT_EQ(strip->selected(), 0);
}

TEST_F(Popups, TheBackdropPickerShowsOneImageChosenAtRandom) {
    // Collects the choices over many objects. If the three images are equally likely, a given one
    // stays out of 24 draws with a chance of (2/3)^24, about 0.00006, so seeing all three is as
    // good as certain.
    std::set<int> seen;
    for (int i = 0; i < 24; ++i) {
        json desc = {
            {"name", "Backdrop " + std::to_string(i)},
            {"components",
             {{{"type", "Widget"}}, {{"type", "UIViewBackdrop"}, {"backdrops", {"A", "B", "C"}}}}},
            {"children",
             {{{"name", "A"}, {"components", {{{"type", "Image"}}}}},
              {{"name", "B"}, {"components", {{{"type", "Image"}}}}},
              {{"name", "C"}, {"components", {{{"type", "Image"}}}}}}}};
        GameObject* o = m().content().InstantiateDescription(
            desc, "test", &layer(UIManager::kPopupCanvas).transform());
        // The image is picked during this frame, so the choice is read after it.
        world->Step();
        int chosen = o->GetComponent<UIViewBackdrop>()->chosen();
        // These two stop the test at once, because the value is used as an index into a
        // three-letter string below.
        ASSERT_GE(chosen, 0);
        ASSERT_LT(chosen, 3);
        int enabled = 0;
        for (const char* name : {"A", "B", "C"})
            enabled += UiSystem::Find<ui::Image>(*o, name)->enabled() ? 1 : 0;
        EXPECT_EQ(enabled, 1);
        // The count shows that a single image is on, and this ties it to the reported index: 1
        // picks the letter B.
        EXPECT_TRUE(UiSystem::Find<ui::Image>(*o, std::string(1, "ABC"[chosen]))->enabled());
        seen.insert(chosen);
    }
    EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace quillet
