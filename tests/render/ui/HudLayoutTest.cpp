// The match screen's zones: every HUD element of each mode, and the phone's fire button, filled
// with its longest content in each language, at four screen sizes: none overlaps another, none
// leaves the screen's safe area, no text runs past its box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MatchTestSupport.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widget.h"
#include "game/character/CharacterAI.h"
#include "game/character/CharacterBeadBasket.h"
#include "game/hud/HudFormat.h"
#include "game/hud/HudText.h"
#include "game/hud/UIViewFeedHUD.h"
#include "game/io/SkillSetOffer.h"
#include "render/input/InputRouter.h"

namespace quillet {
namespace {

using ui::Rect;
using ui::UiSystem;

// Device pixels; the rects measured below are in canvas reference units.
struct Screen {
    int width, height;
};
// The first two share the 16:9 shape and differ only in scale; the third is much wider, and the
// last is 4:3, the narrowest.
constexpr Screen kScreens[] = {{1280, 720}, {1920, 1080}, {2340, 1080}, {1024, 768}};
constexpr const char* kLanguages[] = {"en", "ko", "zh-CHS"};

/// The longest name a player may take (20 units), in each language's script.
std::string LongestName(const std::string& language) {
    // Each escaped literal is one whole three-byte UTF-8 character, so twenty rounds give 20
    // characters in 60 bytes.
    std::string unit = language == "ko" ? "\xEA\xB0\x80" : language == "en" ? "M" : "\xE4\xB8\xAD";
    std::string name;
    for (int i = 0; i < 20; ++i) name += unit;
    return name;
}

// The name is the UI path, or a plain label for the fire button, and serves only to word the
// faults.
struct Element {
    std::string name;
    Rect rect;
};

// Play brings a real match to the fight, Fill loads the HUD with long content, and CheckAt
// measures what Elements and CheckTexts find. CheckMode runs the last two steps over every
// language, banner state and screen size.
struct HudLayout : testing::Test, test::MatchWorld {
    Machine& m() { return world->machine(0); }
    // Collected instead of asserted on the spot, so one run reports every clash in every
    // combination.
    std::vector<std::string> faults;

    void Play(GameplayModeType mode) {
        Build(1, mode);
        auto* net = RealtimeNetworkManager::Instance(m());
        net->currentRoomName = "friends";  // a named room shows its game id too
        net->joinMode = false;
        ASSERT_TRUE(EnterAndWait(0));
        // All eight characters must exist before the AIs are switched off; one that arrived later
        // would keep its AI running.
        ASSERT_TRUE(world->StepUntil([&] { return Characters(0).size() == 8; }, 30));
        for (CharacterAI* ai : m().scenes().FindObjectsOfType<CharacterAI>()) ai->setEnabled(false);
        auto* timer = TimeController::Instance(m());
        ASSERT_TRUE(
            world->StepUntil([&] { return timer->timerMode == TimerModeType::FIGHTING; }, 40));
        world->StepSeconds(1.5);
    }
    GameObject* Object(std::string_view path) { return UiSystem::FindObject(m(), path); }
    void Show(std::string_view path, bool on = true) {
        GameObject* o = Object(path);
        ASSERT_TRUE(o) << path;
        o->SetActive(on);
    }
    // The localisation key is cleared first, so the label holds the given value and no longer
    // stands for a translated string. A missing path fails the test, which is why texts of a
    // single mode are filled behind a mode check.
    void Put(std::string_view path, const std::string& value) {
        auto* t = UiSystem::Find<ui::Text>(m(), path);
        ASSERT_TRUE(t) << path;
        t->SetLocalisationKey("");
        SetFittedText(*t, value);
    }

    /// What a player can see at once in the fight, filled with the longest content.
    void Fill(GameplayModeType mode, const std::string& language, bool secondsBanner) {
        std::string name = LongestName(language);
        bool io = mode == GameplayModeType::F4A_IO;
        auto* feed = dynamic_cast<UIViewFeedHUD*>(m().Instance<KillFeed>());
        // Lines go in through the feed itself, not through Put, so the rects measured later are
        // the ones the feed laid out.
        for (int i = 0; i < 4; ++i) {
            KillFeedLine line;
            line.killerName = line.victimName = name;
            line.method = AttackMethod::EXPLOSION;
            feed->AddLine(line);
        }
        feed->AddAnnouncement({name, true});
        world->Step();
        // Elements that come and go during play are forced on together, so that a clash between
        // any two of them shows up.
        Show("Fixed HUD Canvas/Respawn");
        Show("Fixed HUD Canvas/Game Id Small");
        Put("Fixed HUD Canvas/Game Id Small", name);
        // Set both ways explicitly, because the previous Fill may have left the banner on.
        Show("Fixed HUD Canvas/Seconds Left", secondsBanner);
        Show("Emoticon HUD Canvas/Choices");
        if (io) {
            // Offers three skills to the local member's own character, so the offer is on screen
            // together with the level and ranking texts.
            m().Instance<SkillSetOffer>()->SetSkillSet(
                {"Stat_Hp_Bonus", "PDW_Mine", "Effect_Self_Heal"},
                *CharacterState::GetCharacterWithPlayerAndCharacterId(
                     m(), world->room(0).localMember(), 0)
                     ->characterBeadBasket);
            world->Step();
            Show("Fixed HUD Canvas/Skill Description");
            Put("Fixed HUD Canvas/Skill Description/Text", "Skill : description");
            Put("Fixed HUD Canvas/Level/Text", "Lv. 99");
            Put("Fixed HUD Canvas/Level/Beads", "9999/9999");
            // Row names count from 1. Each row is shown before it is filled, since a hidden text
            // would be skipped by CheckTexts.
            for (int row = 1; row <= 5; ++row) {
                std::string at = "Bead Ranking Canvas/Panel/Rows/Row " + std::to_string(row);
                Show(at);
                Put(at + "/Name", name);
                Put(at + "/Score", HudFormat::PointsText(99999));
            }
        } else {
            for (const char* count : {"Kills", "Deaths", "Assists"})
                Put(std::string("Fixed HUD Canvas/KDA/") + count + "/Value", "99");
        }
        if (mode == GameplayModeType::TEAM_DEATHMATCH) {
            Put("Fixed HUD Canvas/Team Scores/Mine", "9999");
            Put("Fixed HUD Canvas/Team Scores/Enemy", "9999");
        }
        Put("Fixed HUD Canvas/Health/Value", "9999/9999");
        Put("Fixed HUD Canvas/Weapon/Ammo", "999/999");
        world->Step();
    }

    /// The zone elements shown now: the roots of the fixed HUD, the feed, the banners and panels.
    std::vector<Element> Elements() {
        std::vector<Element> out;
        // A path that is missing or hidden is passed over silently, so one list serves modes with
        // and without the bead ranking.
        auto add = [&](const std::string& path) {
            auto* w = UiSystem::Find<ui::Widget>(m(), path);
            if (w && UiSystem::Shown(*w)) out.push_back({path, w->rect()});
        };
        // The children are walked instead of listed, so an element newly added to this canvas is
        // checked without a change here.
        if (GameObject* fixed = Object("Fixed HUD Canvas"))
            for (Transform* child : fixed->transform().children())
                add("Fixed HUD Canvas/" + child->gameObject().name());
        add("Feed Canvas/Feed");
        add("Feed Canvas/Announce");
        add("Bead Ranking Canvas/Panel");
        add("Emoticon HUD Canvas/Emoticon Button");
        add("Emoticon HUD Canvas/Choices");
        // The feed column holds its lines: their extent is the feed's.
        for (Element& e : out)
            if (e.name == "Feed Canvas/Feed")
                if (GameObject* feed = Object(e.name))
                    for (Transform* line : feed->transform().children())
                        if (auto* w = line->gameObject().GetComponent<ui::Widget>()) {
                            Rect r = w->rect();
                            // Grows the feed's rect to the union with the line. A feed at {0, 0,
                            // 100, 10} and a line at {-20, 10, 120, 30} give corners (-20, 0) and
                            // (100, 40), so {-20, 0, 120, 40}.
                            float x0 = std::min(e.rect.x, r.x), y0 = std::min(e.rect.y, r.y);
                            float x1 = std::max(e.rect.x + e.rect.width, r.x + r.width);
                            float y1 = std::max(e.rect.y + e.rect.height, r.y + r.height);
                            e.rect = {x0, y0, x1 - x0, y1 - y0};
                        }
        // The phone's fire button, as the window's controls place it.
        render::ControlSettings controls;
        // The button is not looked up as a widget, so its rect is worked out from the control
        // settings and brought into the same reference units as the others.
        const DeviceInfo& d = m().device();
        float scale = ui::Canvas::Scale(static_cast<float>(d.screenWidth),
                                        static_cast<float>(d.screenHeight));
        float width = ui::Canvas::ReferenceWidth(static_cast<float>(d.screenWidth),
                                                 static_cast<float>(d.screenHeight));
        // The setting is a fraction of the shorter screen side, and dividing by the scale turns
        // pixels into reference units. A fraction of 0.1 on 1920x1080 is 108 pixels, which at a
        // scale of 1.5 would be 72 units.
        float radius = controls.fireButtonRadius *
                       static_cast<float>(std::min(d.screenWidth, d.screenHeight)) / scale;
        // The centre is a fraction of the canvas on both axes. The square around the circle is
        // what gets tested, so an element touching only its corner counts as an overlap.
        out.push_back({"fire button",
                       {controls.fireButtonCentre.x * width - radius,
                        controls.fireButtonCentre.y * ui::Canvas::kReferenceHeight - radius,
                        2 * radius, 2 * radius}});
        return out;
    }

    /// Texts that run past their boxes, under a shown object.
    void CheckTexts(const std::string& root, const std::string& where) {
        // A root that is absent or inactive has nothing to check, as with a ranking panel that the
        // mode does not show.
        GameObject* o = Object(root);
        if (!o || !o->activeInHierarchy()) return;
        std::vector<GameObject*> stack{o};
        while (!stack.empty()) {
            GameObject* g = stack.back();
            stack.pop_back();
            // Children are pushed before this object is judged, because an object without a text
            // of its own can still hold texts below it.
            for (Transform* c : g->transform().children()) stack.push_back(&c->gameObject());
            auto* t = g->GetComponent<ui::Text>();
            if (!t || !UiSystem::Shown(*t) || t->text.empty()) continue;
            Rect r = t->rect();
            // Wrapped text is judged by height: a need of 250 in a box 100 wide makes 3 lines, and
            // at font size 20 they take 3 * 20 * 1.1 = 66 units. Other text must fit on one line.
            // The lower bound of 1 on the width keeps a collapsed box from dividing by zero.
            float need = HudFormat::EstimatedWidth(t->text, t->fontSize, t->bold);
            bool fits = t->wrap ? std::ceil(need / std::max(r.width, 1.0f)) * t->fontSize * 1.1f <=
                                      r.height + 0.5f
                                : need <= r.width + 0.5f;
            // The figures are cut to whole units, so a narrow miss such as 100.6 in 100 prints as
            // 100 > 100. For wrapped text they are still widths, though the height decided.
            if (!fits)
                faults.push_back(where + ": \"" + t->text + "\" runs past " + g->name() + " (" +
                                 std::to_string(static_cast<int>(need)) + " > " +
                                 std::to_string(static_cast<int>(r.width)) + ")");
        }
    }

    void CheckAt(const std::string& where) {
        std::vector<Element> elements = Elements();
        // The reference width follows the screen's shape while the reference height is fixed, so
        // the side margins must be worked out again for each size.
        float width = ui::Canvas::ReferenceRect(m().device()).width;
        float safe = width * 0.04f;
        for (const Element& e : elements) {
            // The 4% margin applies to the sides only: a width of 1000 allows 40 to 960, while
            // vertically the whole height may be used. Half a unit of slack absorbs rounding.
            const Rect& r = e.rect;
            if (r.x < safe - 0.5f || r.x + r.width > width - safe + 0.5f || r.y < -0.5f ||
                r.y + r.height > ui::Canvas::kReferenceHeight + 0.5f)
                faults.push_back(where + ": " + e.name + " leaves the safe area");
        }
        // Starting j after i compares each pair once and never an element with itself.
        for (size_t i = 0; i < elements.size(); ++i)
            for (size_t j = i + 1; j < elements.size(); ++j) {
                // Both sides of the shared area must exceed half a unit, so elements that merely
                // touch, or share a sliver 0.4 high, pass.
                Rect o = elements[i].rect.Intersect(elements[j].rect);
                if (o.width > 0.5f && o.height > 0.5f)
                    faults.push_back(where + ": " + elements[i].name + " overlaps " +
                                     elements[j].name);
            }
        for (const char* root : {"Fixed HUD Canvas", "Feed Canvas", "Bead Ranking Canvas"})
            CheckTexts(root, where);
    }

    // Three languages, two banner states and four sizes make 24 layouts for each mode.
    void CheckMode(GameplayModeType mode) {
        for (const char* language : kLanguages) {
            ASSERT_TRUE(m().localisation().SetLanguage(language).ok()) << language;
            for (bool secondsBanner : {false, true}) {
                // Filled once per language and banner state but not per size, so the same content
                // has to fit again after each resize.
                Fill(mode, language, secondsBanner);
                for (Screen s : kScreens) {
                    // The size is changed on the live device, and the step that follows lets the
                    // layout take it up before any rect is read.
                    m().device().screenWidth = s.width;
                    m().device().screenHeight = s.height;
                    world->Step();
                    CheckAt(std::string(GameplayModeName(mode)) + " " + language + " " +
                            std::to_string(s.width) + "x" + std::to_string(s.height) +
                            (secondsBanner ? " (last seconds)" : ""));
                }
            }
        }
        for (const std::string& f : faults) ADD_FAILURE() << f;
    }
};

// This mode fills the kill, death and assist counts and has no team scores or bead ranking to
// fill.
TEST_F(HudLayout, TheFreeForAllScreenHoldsItsZones) {
    Play(GameplayModeType::F4A_DEATHMATCH);
    CheckMode(GameplayModeType::F4A_DEATHMATCH);
}

// Adds both team scores, at four digits each, to what the free-for-all screen holds.
TEST_F(HudLayout, TheTeamScreenHoldsItsZones) {
    Play(GameplayModeType::TEAM_DEATHMATCH);
    CheckMode(GameplayModeType::TEAM_DEATHMATCH);
}

// The fullest screen: the skill offer, its description, the level and five ranking rows take the
// place of the kill, death and assist counts.
TEST_F(HudLayout, TheIoScreenHoldsItsZones) {
    Play(GameplayModeType::F4A_IO);
    CheckMode(GameplayModeType::F4A_IO);
}

// Covers the layers outside the fight zones by switching them on directly in a running match. Each
// is tried in every language and size, in each of its variants.
TEST_F(HudLayout, TheMenusBannersAndBoardsStayInsideTheScreenWithTheirTexts) {
    Play(GameplayModeType::F4A_DEATHMATCH);
    // The whole list is tried for every layer; panels of the layers switched off are skipped by
    // the Shown test below.
    const char* panels[] = {"Pause Menu Canvas/Panel",    "Win Lose Canvas/Banner",
                            "Scoreboard Canvas/Panel",    "Loading Canvas/Hints/Left",
                            "Loading Canvas/Hints/Right", "Loading Canvas/Status"};
    for (const char* language : kLanguages) {
        ASSERT_TRUE(m().localisation().SetLanguage(language).ok()) << language;
        world->Step();
        for (Screen s : kScreens) {
            m().device().screenWidth = s.width;
            m().device().screenHeight = s.height;
            std::string where = std::string(language) + " " + std::to_string(s.width) + "x" +
                                std::to_string(s.height);
            // One layer at a time, as they show; every item of the banner in turn.
            for (const char* layer :
                 {"Pause Menu Canvas", "Win Lose Canvas", "Scoreboard Canvas", "Loading Canvas"}) {
                // Switches the other three off in the same pass, so the layer under test is the
                // only one of the four left on.
                for (const char* other : {"Pause Menu Canvas", "Win Lose Canvas",
                                          "Scoreboard Canvas", "Loading Canvas"})
                    Show(other, std::string(other) == layer);
                // One empty variant makes the loop below run once for layers that have a single
                // look.
                std::vector<std::string> variants{""};
                if (std::string(layer) == "Win Lose Canvas")
                    variants = {"Win", "Lose", "Draw", "First", "Second", "Third", "Lower"};
                if (std::string(layer) == "Pause Menu Canvas") variants = {"offer", "ending"};
                for (const std::string& v : variants) {
                    // Exactly one item is left on, because v equals a single name in the list.
                    if (std::string(layer) == "Win Lose Canvas")
                        for (const char* item :
                             {"Win", "Lose", "Draw", "First", "Second", "Third", "Lower"})
                            Show(std::string("Win Lose Canvas/Banner/") + item, v == item);
                    if (std::string(layer) == "Pause Menu Canvas") {
                        // The two variants exclude each other: the offer shows the countdown,
                        // resurrect and quit items, and the ending shows only Quit After Game in
                        // their place.
                        bool ending = v == "ending";
                        for (const char* item : {"Countdown", "Resurrect", "Quit"})
                            Show(std::string("Pause Menu Canvas/Panel/") + item, !ending);
                        Show("Pause Menu Canvas/Panel/Quit After Game", ending);
                        Put("Pause Menu Canvas/Panel/Score Card/Value", "99,999");
                        Put("Pause Menu Canvas/Panel/Score Card/Best", "99,999");
                        Put("Pause Menu Canvas/Panel/Rank Card/Value", "8");
                    }
                    world->Step();
                    float width = ui::Canvas::ReferenceRect(m().device()).width;
                    for (const char* path : panels) {
                        auto* w = UiSystem::Find<ui::Widget>(m(), path);
                        if (!w || !UiSystem::Shown(*w)) continue;
                        Rect r = w->rect();
                        // The same 4% side margins as in CheckAt, but with no slack at the top and
                        // bottom.
                        if (r.x < width * 0.04f - 0.5f || r.x + r.width > width * 0.96f + 0.5f ||
                            r.y < 0 || r.y + r.height > ui::Canvas::kReferenceHeight)
                            faults.push_back(where + ": " + path + " leaves the safe area");
                    }
                    CheckTexts(layer, where + " " + layer + " " + v);
                    // The end banner lies under the announcements' zone: the last kill of a
                    // match is still announced while it shows.
                    if (std::string(layer) == "Win Lose Canvas") {
                        // The announcement's rect counts whether or not one is showing, since its
                        // zone has to stay free.
                        auto* announce = UiSystem::Find<ui::Widget>(m(), "Feed Canvas/Announce");
                        ASSERT_NE(announce, nullptr);
                        // The empty part stands for the banner itself. For the variant Win the
                        // three paths end in Banner, Banner/Win/Icon and Banner/Win/Text.
                        for (const char* part : {"", "/Icon", "/Text"}) {
                            auto* w = UiSystem::Find<ui::Widget>(
                                m(), "Win Lose Canvas/Banner" +
                                         (*part ? "/" + v + part : std::string()));
                            if (!w || !UiSystem::Shown(*w)) continue;
                            Rect o = w->rect().Intersect(announce->rect());
                            if (o.width > 0.5f && o.height > 0.5f)
                                faults.push_back(where + ": the end banner's " + v + part +
                                                 " overlaps the announcements");
                        }
                    }
                }
            }
        }
    }
    // Reported only after every combination has run, so an early fault does not hide later ones.
    for (const std::string& f : faults) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace quillet
