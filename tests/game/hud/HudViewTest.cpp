/*
 * Plays matches on a single simulated machine and checks what the HUD shows. A test enters a room,
 * waits for the characters it needs and then pushes the match along with attacks, scores, input or
 * direct calls. It steps the world so that the views can follow, and reads the widgets back by
 * their path in the canvas tree. The views are fetched under the general type the game code uses
 * and cast to the concrete view where a test needs its colours, entries or timings. One member
 * owns all the characters, so only the character id tells the hero (0) from the bots.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "MatchTestSupport.h"
#include "engine/camera/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widget.h"
#include "game/character/CharacterAI.h"
#include "game/character/CharacterBeadBasket.h"
#include "game/character/CharacterEmoticon.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterName.h"
#include "game/character/CharacterScore.h"
#include "game/hud/HudFormat.h"
#include "game/hud/UIViewBeadScoreHUD.h"
#include "game/hud/UIViewEmoticonHUD.h"
#include "game/hud/UIViewFadeHUD.h"
#include "game/hud/UIViewFeedHUD.h"
#include "game/hud/UIViewFloatingHUD.h"
#include "game/hud/UIViewScoreboard.h"
#include "game/hud/UIViewSkillSetHUD.h"
#include "game/io/SkillSetOffer.h"
#include "game/match/CharacterTeam.h"
#include "game/match/ScoreBoardController.h"
#include "game/match/SpawnController.h"
#include "game/presentation/FollowTargetForCamera.h"

namespace quillet {
namespace {

using ui::UiSystem;

/// One machine in a match of its own (the master: it owns the seven bots).
struct HudMatch : testing::Test, test::MatchWorld {
    Machine& m() { return world->machine(0); }

    // Builds the world, enters the room and waits until the hero and seven bots exist. That they
    // exist does not mean they are alive yet, so tests that attack or move them wait for that
    // separately. A failed ASSERT in here leaves only this helper, not the test that called it.
    void Play(GameplayModeType mode) {
        Build(1, mode);
        ASSERT_TRUE(EnterAndWait(0));
        ASSERT_TRUE(world->StepUntil([&] { return Characters(0).size() == 8; }, 30));
    }
    // Switches the bots' AI off so that they do not act on their own while a test sets scores,
    // places characters or deals damage. It reaches only the bots that exist at the time of the
    // call, so it belongs after Play.
    void QuietBots() {
        for (CharacterAI* ai : m().scenes().FindObjectsOfType<CharacterAI>()) ai->setEnabled(false);
    }
    CharacterState* Hero() {
        return CharacterState::GetCharacterWithPlayerAndCharacterId(
            m(), world->room(0).localMember(), 0);
    }
    // The bots belong to the local member just as the hero does; their ids run from 1 to 7.
    CharacterState* Bot(int id) {
        return CharacterState::GetCharacterWithPlayerAndCharacterId(
            m(), world->room(0).localMember(), id);
    }
    // Returns a marker with the path when the widget is missing, so a comparison fails with a
    // readable message and no null pointer is followed.
    std::string Text(std::string_view path) {
        auto* t = UiSystem::Find<ui::Text>(m(), path);
        return t ? t->text : "<missing " + std::string(path) + ">";
    }
    // A missing widget counts as not shown. A negative check therefore also passes for a path that
    // does not exist, so paths must be kept in step with the canvas.
    bool Shown(std::string_view path) {
        auto* w = UiSystem::Find<ui::Widget>(m(), path);
        return w && UiSystem::Shown(*w);
    }
};

TEST_F(HudMatch, TimerFollowsTheMatchClockThroughItsPhases) {
    Play(GameplayModeType::F4A_DEATHMATCH);
    Shorten(0, 5);
    auto* timer = TimeController::Instance(m());
    // The screen has faded in from black once the map was there.
    auto* fade = dynamic_cast<UIViewFadeHUD*>(m().Instance<ScreenFade>());
    ASSERT_NE(fade, nullptr);
    world->StepSeconds(1.1);
    EXPECT_EQ(fade->fadeIns, 1);
    EXPECT_FALSE(fade->showing());

    std::vector<int> bannerAt;
    std::vector<TimerModeType> phases;
    // The condition doubles as a probe: it runs again and again as the world steps, compares the
    // clock text with the controller each time, and records phases and banner seconds until the
    // match ends.
    ASSERT_TRUE(world->StepUntil(
        [&] {
            EXPECT_EQ(Text("Fixed HUD Canvas/Timer/Time"),
                      HudFormat::TimeText(timer->CalcTimeToShow()));
            // Only a change of phase is recorded, so the caption key is checked once for each
            // phase.
            if (phases.empty() || phases.back() != timer->timerMode) {
                phases.push_back(timer->timerMode);
                EXPECT_EQ(UiSystem::Find<ui::Text>(m(), "Fixed HUD Canvas/Timer/Caption")
                              ->localisationKey,
                          HudFormat::PhaseCaptionKey(timer->timerMode));
            }
            // The banner stays up over many steps of the same second; comparing with the last
            // recorded value keeps one entry for each second.
            if (Shown("Fixed HUD Canvas/Seconds Left") &&
                (bannerAt.empty() || bannerAt.back() != timer->CalcTimeToShow()))
                bannerAt.push_back(timer->CalcTimeToShow());
            return timer->timerMode == TimerModeType::ENDING;
        },
        60));
    // Early phases may have passed during the entry and the wait for the fade, so only a lower
    // bound is checked.
    EXPECT_GE(phases.size(), 2u);
    // The fight has been cut short, so the banner for 30 seconds does not come up and only the
    // last three seconds remain.
    EXPECT_EQ(bannerAt, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(Text("Fixed HUD Canvas/Timer/Caption"), "Match over");
    // A public room shows no game id; the deathmatch hides the io level.
    EXPECT_FALSE(Shown("Fixed HUD Canvas/Game Id"));
    EXPECT_FALSE(Shown("Fixed HUD Canvas/Game Id Small"));
    EXPECT_FALSE(Shown("Fixed HUD Canvas/Level"));
    EXPECT_FALSE(Shown("Fixed HUD Canvas/Team Scores"));
    EXPECT_FALSE(Shown("Bead Ranking Canvas/Panel"));
    // ... and offers no skill choice even when the hero levels up.
    CharacterState* hero = Hero();
    ASSERT_NE(hero, nullptr);
    // The offer is made by hand, so it certainly exists; that the panel stays hidden is then due
    // to the mode and not to a lack of skills to offer.
    m().Instance<SkillSetOffer>()->SetSkillSet({"Stat_Hp_Bonus", "PDW_Mine", "Effect_Self_Heal"},
                                               *hero->characterBeadBasket);
    world->Step();
    EXPECT_FALSE(Shown("Fixed HUD Canvas/Skill Set"));
}

TEST_F(HudMatch, AFriendRoomShowsItsGameIdSmallInTheFightAndLargeWhileWaiting) {
    // Play is not used here, because the room name and the join mode have to be set after the
    // world is built and before the machine enters.
    Build(1, GameplayModeType::F4A_DEATHMATCH);
    auto* net = RealtimeNetworkManager::Instance(m());
    net->currentRoomName = "friends";
    net->joinMode = false;  // creates it
    ASSERT_TRUE(EnterAndWait(0));
    auto* timer = TimeController::Instance(m());
    ASSERT_TRUE(world->StepUntil([&] { return timer->timerMode == TimerModeType::FIGHTING; }, 10));
    world->Step();
    // The name is read back from the room, so the checks hold for whatever name the room really
    // carries.
    std::string room = world->room(0).roomName();
    EXPECT_FALSE(Shown("Fixed HUD Canvas/Game Id"));
    EXPECT_TRUE(Shown("Fixed HUD Canvas/Game Id Small"));
    EXPECT_EQ(Text("Fixed HUD Canvas/Game Id Small"), room);
    // The phase as this machine sees it while the room waits for its members.
    timer->timerMode = TimerModeType::WAITING_OTHERS;
    world->Step();
    EXPECT_TRUE(Shown("Fixed HUD Canvas/Game Id"));
    EXPECT_FALSE(Shown("Fixed HUD Canvas/Game Id Small"));
    EXPECT_EQ(Text("Fixed HUD Canvas/Game Id"), "Game ID: " + room);
}

TEST_F(HudMatch, AKillAddsAFeedEntryAndAnnouncesIt) {
    Play(GameplayModeType::F4A_DEATHMATCH);
    QuietBots();
    CharacterState* hero = Hero();
    CharacterState* victim = Bot(3);
    ASSERT_TRUE(hero && victim);
    ASSERT_TRUE(world->StepUntil(
        [&] {
            return hero->CurrentState() == CharacterStateType::ALIVE &&
                   victim->CurrentState() == CharacterStateType::ALIVE;
        },
        15));
    world->StepSeconds(1.5);  // past the spawn shield
    auto* feed = dynamic_cast<UIViewFeedHUD*>(m().Instance<KillFeed>());
    ASSERT_NE(feed, nullptr);
    // Earlier events may already have left entries, so the test counts from here.
    size_t before = feed->entries().size();
    auto* floating = dynamic_cast<UIViewFloatingHUD*>(m().Instance<FloatingHud>());
    ASSERT_NE(floating, nullptr);
    GameObject* victimName = floating->WidgetFor(FloatingHud::Item::Name, victim->gameObject());
    ASSERT_NE(victimName, nullptr);

    // Taken before the attack, so the expected text does not depend on the victim's state
    // afterwards.
    std::string name = victim->characterName->NickName();
    // The first two arguments name the attacker: the local member and character 0, the hero. The
    // damage of 5000 is meant to kill with one hit, and EXPLOSION decides which method picture the
    // entry shows.
    victim->GetComponent<CharacterHealth>()->ReceiveAttack(world->room(0).localMember(), 0, 5000,
                                                           AttackMethod::EXPLOSION, Vec3(0));
    world->StepSeconds(0.3);
    ASSERT_EQ(feed->entries().size(), before + 1);
    GameObject& entry = *feed->entries().back().object;
    EXPECT_EQ(UiSystem::Find<ui::Text>(entry, "Killer")->text, hero->characterName->NickName());
    EXPECT_EQ(UiSystem::Find<ui::Text>(entry, "Victim")->text, name);
    // The killer is the player's own hero, so the name takes the colour for oneself.
    EXPECT_EQ(UiSystem::Find<ui::Text>(entry, "Killer")->color, feed->myColor);
    EXPECT_EQ(UiSystem::Find<ui::Image>(entry, "Method")->sprite, feed->methodSprites[2]);
    EXPECT_EQ(Text("Feed Canvas/Announce/Text"), "You defeated " + name + "!");
    EXPECT_TRUE(Shown("Feed Canvas/Announce/Kill 1"));
    EXPECT_FALSE(Shown("Feed Canvas/Announce/Death"));

    // Lines beyond the limit push the oldest out; every line fades away after its time.
    for (int i = 0; i < 5; ++i) {
        KillFeedLine plain;
        plain.text = "line " + std::to_string(i);
        feed->AddLine(plain);
    }
    world->Step();
    ASSERT_EQ(static_cast<int>(feed->entries().size()), feed->maxEntries);
    EXPECT_EQ(UiSystem::Find<ui::Text>(*feed->entries().front().object, "Plain")->text, "line 1");
    EXPECT_EQ(feed->lines.size(), before + 6);  // the record keeps them all
    // Counted from the last line added, so the older ones have run out by then as well.
    world->StepSeconds(feed->feedShowTime + 0.1);
    EXPECT_TRUE(feed->entries().empty());
    EXPECT_FALSE(Shown("Feed Canvas/Announce"));
}

TEST_F(HudMatch, AnnouncementsQueueAndCountAStreakFromItsFirstKill) {
    Play(GameplayModeType::F4A_DEATHMATCH);
    QuietBots();
    auto* feed = dynamic_cast<UIViewFeedHUD*>(m().Instance<KillFeed>());
    ASSERT_NE(feed, nullptr);
    // Sums up the announcement's icon in one number: 1 to 3 for the step of the streak, -1 for a
    // death and 0 when no icon is shown.
    auto badge = [&] {
        for (int i = 0; i < 3; ++i)
            if (Shown("Feed Canvas/Announce/Kill " + std::to_string(i + 1))) return i + 1;
        return Shown("Feed Canvas/Announce/Death") ? -1 : 0;
    };
    // Four kills at once: each waiting one shows for a second; the streak counts from the moment
    // its first kill was shown, so the fourth, three seconds on, starts a new one.
    for (const char* victim : {"A", "B", "C", "D"}) feed->AddAnnouncement({victim, false});
    std::vector<std::pair<std::string, int>> seen;
    ASSERT_TRUE(world->StepUntil(
        [&] {
            std::string text = Text("Feed Canvas/Announce/Text");
            // A new text starts a new entry, so each announcement is recorded once, with the badge
            // it had when first seen.
            if (Shown("Feed Canvas/Announce") && (seen.empty() || seen.back().first != text))
                seen.emplace_back(text, badge());
            return !Shown("Feed Canvas/Announce");
        },
        10));
    const std::vector<std::pair<std::string, int>> expected{{"You defeated A!", 1},
                                                            {"You defeated B!", 2},
                                                            {"You defeated C!", 3},
                                                            {"You defeated D!", 1}};
    EXPECT_EQ(seen, expected);
    // Well after that, a kill starts a new streak again; a death shows the death icon.
    world->StepSeconds(1.0);
    feed->AddAnnouncement({"E", false});
    world->Step();
    EXPECT_EQ(badge(), 1);
    // F has to wait until E has had its second, hence the wait of a little more than one second
    // before the death icon is expected.
    feed->AddAnnouncement({"F", true});
    world->StepSeconds(1.1);
    EXPECT_EQ(badge(), -1);
    EXPECT_EQ(Text("Feed Canvas/Announce/Text"), "You were defeated by F.");
    // Four from the first burst plus E and F, although none of the first four is on screen any
    // more.
    EXPECT_EQ(feed->announcements.size(), 6u);  // the record keeps them all
}

TEST_F(HudMatch, TheOwnDeathIsAnnouncedAndCountsDownToTheRespawn) {
    Play(GameplayModeType::F4A_DEATHMATCH);
    QuietBots();
    CharacterState* hero = Hero();
    CharacterState* killer = Bot(4);
    ASSERT_TRUE(
        world->StepUntil([&] { return hero->CurrentState() == CharacterStateType::ALIVE; }, 15));
    // The same wait as in the kill test, to get past the spawn shield; otherwise the attack might
    // not kill.
    world->StepSeconds(1.5);
    EXPECT_FALSE(Shown("Fixed HUD Canvas/Respawn"));
    // Character 4 is named as the attacker, which has to match the bot fetched above for the name
    // in the announcement to agree.
    hero->GetComponent<CharacterHealth>()->ReceiveAttack(world->room(0).localMember(), 4, 5000,
                                                         AttackMethod::DEFAULT, Vec3(0));
    world->StepSeconds(0.2);
    ASSERT_EQ(hero->CurrentState(), CharacterStateType::DYING);
    EXPECT_EQ(Text("Feed Canvas/Announce/Text"),
              "You were defeated by " + killer->characterName->NickName() + ".");
    EXPECT_TRUE(Shown("Feed Canvas/Announce/Death"));
    EXPECT_EQ(Text("Fixed HUD Canvas/Health/Value"),
              "0/" + std::to_string(hero->characterHealth->MaxHP()));

    // The countdown runs down through dying, dead and respawning, and goes with the respawn.
    double total = hero->dyingTime + hero->deadTime + hero->respawningTime;
    std::vector<std::string> shown;
    ASSERT_TRUE(world->StepUntil(
        [&] {
            // Text is stored only when it differs from the last one, so the list ends up with one
            // entry for each second shown.
            if (Shown("Fixed HUD Canvas/Respawn") &&
                (shown.empty() || shown.back() != Text("Fixed HUD Canvas/Respawn/Text")))
                shown.push_back(Text("Fixed HUD Canvas/Respawn/Text"));
            // Either state ends the wait, since the hero may be seen as just respawned or as
            // already alive.
            return hero->IsAliveOrOnMech() || hero->CurrentState() == CharacterStateType::RESPAWNED;
        },
        total + 2));
    world->Step();
    EXPECT_FALSE(Shown("Fixed HUD Canvas/Respawn"));
    ASSERT_FALSE(shown.empty());
    // About 0.2 seconds have gone by since the attack, and what is left is rounded up. With a
    // total of 5 seconds, for example, the first text would say 5, the last 1, and there would be
    // five texts in all, so no second is skipped.
    EXPECT_EQ(shown.front(),
              "Respawn in " + std::to_string(static_cast<int>(std::ceil(total - 0.2))));
    EXPECT_EQ(shown.back(), "Respawn in 1");
    EXPECT_EQ(shown.size(), static_cast<size_t>(std::ceil(total - 0.2)));
}

TEST_F(HudMatch, FloatingNamesSitOverTheirCharactersAndHideOffScreen) {
    Play(GameplayModeType::F4A_DEATHMATCH);
    QuietBots();
    CharacterState* hero = Hero();
    ASSERT_TRUE(
        world->StepUntil([&] { return hero->CurrentState() == CharacterStateType::ALIVE; }, 15));
    world->Step(2);
    auto* floating = dynamic_cast<UIViewFloatingHUD*>(m().Instance<FloatingHud>());
    GameObject* name = floating->WidgetFor(FloatingHud::Item::Name, hero->gameObject());
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(name->activeInHierarchy());  // the camera follows the hero
    Camera* camera = Camera::main(m());
    // Works out the expected place independently of the view: the point above the hero is
    // projected to the screen, converted to the interface's reference units and then moved by the
    // offset for names.
    Vec3 screen = camera->WorldToScreenPoint(hero->transform().position() + floating->hudOffset);
    Vec2 expected =
        UiSystem::ScreenPointToReference(m(), Vec2(screen.x, screen.y)) + floating->nameOffset;
    Vec2 at = name->GetComponent<ui::Widget>()->position;
    // One reference unit of tolerance absorbs rounding in the projection.
    EXPECT_NEAR(at.x, expected.x, 1.0f);
    EXPECT_NEAR(at.y, expected.y, 1.0f);
    EXPECT_EQ(UiSystem::Find<ui::Text>(*name, "Text")->text, hero->characterName->NickName());
    EXPECT_EQ(UiSystem::Find<ui::Text>(*name, "Text")->color, floating->myColor);

    // An emoticon shows its bubble with its face until it ends.
    GameObject* bubble = floating->WidgetFor(FloatingHud::Item::Emoticon, hero->gameObject());
    ASSERT_NE(bubble, nullptr);
    EXPECT_FALSE(bubble->activeInHierarchy());
    hero->GetComponent<CharacterEmoticon>()->SetEmoticon(EmoticonType::SAD);
    world->Step(2);
    ASSERT_TRUE(bubble->activeInHierarchy());
    EXPECT_TRUE(UiSystem::FindObject(*bubble, "Sad")->activeSelf());
    EXPECT_FALSE(UiSystem::FindObject(*bubble, "Happy")->activeSelf());

    // The camera looks far away: every character is off screen.
    camera->GetComponent<FollowTargetForCamera>()->setEnabled(false);
    camera->transform().Translate(Vec3(500, 0, 500));
    world->Step();
    int shown = 0;
    // Characters without a name widget are passed over; those that have one must all be hidden
    // now.
    for (CharacterState* c : Characters(0))
        if (GameObject* n = floating->WidgetFor(FloatingHud::Item::Name, c->gameObject()))
            shown += n->activeInHierarchy() ? 1 : 0;
    EXPECT_EQ(shown, 0);
}

TEST_F(HudMatch, PlatesInAPileStackWithoutCoveringEachOtherOrAMech) {
    Play(GameplayModeType::F4A_DEATHMATCH);
    QuietBots();
    CharacterState* hero = Hero();
    // Everyone has to be alive first, so that each character shows its plate and the states set
    // below start from a known one.
    ASSERT_TRUE(world->StepUntil(
        [&] {
            for (CharacterState* c : Characters(0))
                if (c->CurrentState() != CharacterStateType::ALIVE) return false;
            return true;
        },
        15));
    CharacterState* rider = Bot(1);
    // The state is set directly, which puts the bot on a mech without playing through how it would
    // get one.
    rider->ChangeState(CharacterStateType::ON_MECH);
    // Gives one plate a third item, the bubble, so that stacking is also tried with a plate taller
    // than the others.
    Bot(2)->GetComponent<CharacterEmoticon>()->SetEmoticon(EmoticonType::HAPPY);
    world->Step(2);
    ASSERT_TRUE(rider->mechVisual->activeInHierarchy());

    // Everyone in a knot around the hero, the mech in its middle: unstacked, the plates pile.
    Vec3 at = hero->transform().position();
    // Offsets from the hero on the ground, one for each bot id from 1 to 7. The first belongs to
    // the rider, so the mech stands among the others.
    const Vec3 spots[] = {{0.5f, 0, 0.3f},  {-0.6f, 0, 0.2f}, {0.1f, 0, 0.9f}, {-0.3f, 0, -0.5f},
                          {0.7f, 0, -0.4f}, {-0.9f, 0, 0.8f}, {0.3f, 0, 1.6f}};
    // The hero goes in first and the bots follow by id, so the index in this list equals the
    // character id. The checks on plates further down rely on that.
    std::vector<CharacterState*> all = {hero};
    for (int id = 1; id <= 7; ++id) {
        CharacterState* bot = Bot(id);
        ASSERT_NE(bot, nullptr);
        bot->transform().setPosition(at + spots[id - 1]);
        all.push_back(bot);
    }
    auto* floating = dynamic_cast<UIViewFloatingHUD*>(m().Instance<FloatingHud>());
    ASSERT_NE(floating, nullptr);
    // Laid out by a direct call and not by a step, so that neither the characters nor the camera
    // have moved between the placing above and the measuring below.
    floating->PlaceItems();

    Camera* camera = Camera::main(m());
    // Converts a world position to the same reference units the plates are measured in, so the two
    // can be compared.
    auto toReference = [&](Vec3 world) {
        Vec3 s = camera->WorldToScreenPoint(world);
        return UiSystem::ScreenPointToReference(m(), Vec2(s.x, s.y));
    };
    // The mech's hull and its rider, as seen from the camera.
    ui::Rect mech;
    {
        // Both corners start far out on the wrong side, so the first projected point replaces
        // them.
        Vec2 lo{1e9f}, hi{-1e9f};
        for (int i = 0; i < 8; ++i) {
            // The bits of i pick one of the eight corners of a box 1.8 wide, 2.3 high and 1.0
            // deep. With i = 5 the corner is at +0.9 across, 0 up and +0.5 deep. The rectangle
            // around all eight projected points is the area that plates must keep clear of.
            Vec2 p =
                toReference(rider->transform().position() +
                            Vec3(i & 1 ? 0.9f : -0.9f, i & 2 ? 2.3f : 0.0f, i & 4 ? 0.5f : -0.5f));
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        mech = {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
    }
    auto overlap = [](const ui::Rect& a, const ui::Rect& b) {
        ui::Rect i = a.Intersect(b);
        // More than half a unit must be shared in both directions, so plates that merely touch, or
        // overlap by a rounding error, do not count.
        return i.width > 0.5f && i.height > 0.5f;
    };
    std::vector<std::vector<ui::Rect>> plates;
    for (CharacterState* c : all) {
        std::vector<ui::Rect> items;
        for (auto item :
             {FloatingHud::Item::Name, FloatingHud::Item::Bars, FloatingHud::Item::Emoticon}) {
            ui::Rect r = floating->ItemRect(item, c->gameObject());
            // An item without width is not on screen, as with the bubble of a character that shows
            // no emoticon, and takes no part in the checks.
            if (r.width > 0.0f) items.push_back(r);
        }
        ASSERT_GE(items.size(), 2u) << c->gameObject().name() << " shows its name and bars";
        // Still over its own character.
        Vec2 feet = toReference(c->transform().position());
        // The name is first in the item list, so items[0] is the name once both name and bars are
        // known to be there. Stacking may move a plate up or down but not sideways away from its
        // character.
        EXPECT_NEAR(items[0].center().x, feet.x, 1.0f) << c->gameObject().name();
        // Y grows downwards here, so the lower edge of the name must have a smaller value than the
        // feet.
        EXPECT_LT(items[0].max().y, feet.y) << c->gameObject().name();
        plates.push_back(items);
    }
    // Index 2 is the bot that was given the emoticon.
    EXPECT_EQ(plates[2].size(), 3u) << "the bubble counts as part of the plate";
    for (size_t a = 0; a < plates.size(); ++a) {
        // The rider is among these characters, so its own plate must stay off the mech as well.
        for (const ui::Rect& r : plates[a])
            EXPECT_FALSE(overlap(r, mech)) << all[a]->gameObject().name() << " covers the mech";
        // Starting after a compares each pair once and never a plate with itself.
        for (size_t b = a + 1; b < plates.size(); ++b)
            for (const ui::Rect& r : plates[a])
                for (const ui::Rect& q : plates[b])
                    EXPECT_FALSE(overlap(r, q))
                        << all[a]->gameObject().name() << " over " << all[b]->gameObject().name();
    }
    // The knot is tight enough that plates over the heads alone would have piled.
    bool piled = false;
    for (size_t a = 0; a < all.size(); ++a)
        for (size_t b = a + 1; b < all.size(); ++b) {
            // Guards the test's own setup: if no two characters stood within 80 by 30 units of
            // each other, plates would not meet anyway and the checks above would show nothing
            // about stacking.
            Vec2 d = toReference(all[a]->transform().position()) -
                     toReference(all[b]->transform().position());
            piled = piled || (std::abs(d.x) < 80.0f && std::abs(d.y) < 30.0f);
        }
    EXPECT_TRUE(piled);
}

TEST_F(HudMatch, ATeamMatchShowsBothTeamScoresAndTellsAlliesFromEnemies) {
    Play(GameplayModeType::TEAM_DEATHMATCH);
    QuietBots();
    CharacterState* hero = Hero();
    auto teamOf = [](CharacterState* c) { return c->GetComponent<CharacterTeam>()->Team(); };
    ASSERT_TRUE(world->StepUntil(
        [&] {
            // A character can exist before it has a team, and until each one has a team the
            // colours below cannot be told apart.
            for (CharacterState* c : Characters(0))
                if (teamOf(c) == CharacterTeamType::NONE) return false;
            return hero->CurrentState() == CharacterStateType::ALIVE;
        },
        15));
    world->Step(2);
    EXPECT_TRUE(Shown("Fixed HUD Canvas/Team Scores"));
    auto* floating = dynamic_cast<UIViewFloatingHUD*>(m().Instance<FloatingHud>());
    int allies = 0, enemies = 0;
    for (CharacterState* c : Characters(0)) {
        GameObject* bars = floating->WidgetFor(FloatingHud::Item::Bars, c->gameObject());
        ASSERT_NE(bars, nullptr);
        const Color& fill = UiSystem::Find<ui::Image>(*bars, "HP/Fill")->color;
        // The hero has to be tested first, since it is also on its own team and would otherwise be
        // expected in the colour for allies.
        if (c == hero) {
            EXPECT_EQ(fill, floating->myColor);
        } else if (teamOf(c) == teamOf(hero)) {
            EXPECT_EQ(fill, floating->allyColor);
            ++allies;
        } else {
            EXPECT_EQ(fill, floating->enemyColor);
            ++enemies;
        }
    }
    // The eight characters split four against four, and the hero is not counted among its own
    // allies.
    EXPECT_EQ(allies, 3);
    EXPECT_EQ(enemies, 4);

    // A kill in the fight moves the own team's score.
    auto* timer = TimeController::Instance(m());
    // The score is tested with a kill made in the fighting phase; the short wait afterwards lets a
    // spawn shield run out, as in the other tests that attack.
    ASSERT_TRUE(world->StepUntil([&] { return timer->timerMode == TimerModeType::FIGHTING; }, 40));
    world->StepSeconds(1.5);
    CharacterState* enemy = nullptr;
    // The loop keeps the last living enemy it meets; which one it is does not matter.
    for (CharacterState* c : Characters(0))
        if (teamOf(c) != teamOf(hero) && c->CurrentState() == CharacterStateType::ALIVE) enemy = c;
    ASSERT_NE(enemy, nullptr);
    enemy->GetComponent<CharacterHealth>()->ReceiveAttack(world->room(0).localMember(), 0, 5000,
                                                          AttackMethod::DEFAULT, Vec3(0));
    world->StepSeconds(0.5);
    auto* board = ScoreBoardController::Instance(m());
    // Only that points arrived is checked here, not how many; the next two lines tie the shown
    // numbers to the controller's.
    EXPECT_GT(board->MyTeamScore(), 0);
    EXPECT_EQ(Text("Fixed HUD Canvas/Team Scores/Mine"), std::to_string(board->MyTeamScore()));
    EXPECT_EQ(Text("Fixed HUD Canvas/Team Scores/Enemy"), std::to_string(board->EnemyTeamScore()));
}

TEST_F(HudMatch, ScoreboardShowsWhileHeldAndKeepsTheRankingAtTheEnd) {
    Play(GameplayModeType::F4A_DEATHMATCH);
    QuietBots();
    Shorten(0, 4);
    auto* board = m().scenes().FindObjectOfType<UIViewScoreboard>();
    ASSERT_NE(board, nullptr);
    world->Step();
    EXPECT_FALSE(board->showing());
    m().input().SetKey("tab", true);
    world->Step();
    EXPECT_TRUE(board->showing());
    m().input().SetKey("tab", false);
    world->Step();
    EXPECT_FALSE(board->showing());
    // The on-screen button opens it with a click and closes it with the next.
    auto* hold = UiSystem::Find<ui::Button>(m(), board->holdButtonPath);
    ASSERT_NE(hold, nullptr);
    Vec2 at = hold->rect().center();
    // One press and release on the button flips the board, while the key above shows it only as
    // long as it is held.
    for (bool open : {true, false}) {
        EXPECT_TRUE(UiSystem::PointerDown(m(), at));
        UiSystem::PointerUp(m(), at);
        world->Step();
        EXPECT_EQ(board->showing(), open);
    }

    // In the fight, scores that put two bots on top and the hero third.
    auto* timer = TimeController::Instance(m());
    ASSERT_TRUE(world->StepUntil([&] { return timer->timerMode == TimerModeType::FIGHTING; }, 40));
    world->Step();
    Bot(5)->characterScore->SetScore(50000);
    Bot(2)->characterScore->SetScore(30000);
    Hero()->characterScore->SetScore(20000);
    ASSERT_TRUE(world->StepUntil([&] { return timer->timerMode == TimerModeType::ENDING; }, 40));
    auto ranking = ScoreBoardController::GetCurrentScoreListForRumble(m());
    std::vector<int> scores;
    // The ranking holds pointers to live scores, so the numbers are copied now, at the end of the
    // fight, and compared with the rows once the board has come up.
    for (CharacterScore* s : ranking) scores.push_back(s->Score());
    world->Step();
    // The board comes once the end banner has gone, with the standings of the fight's end.
    EXPECT_FALSE(board->showing());
    ASSERT_TRUE(world->StepUntil([&] { return board->showing(); }, 4));
    const std::string list = "Scoreboard Canvas/Panel/Rumble/Rows/Row ";
    // Rows are numbered from 1 on the canvas, while the ranking counts from 0.
    auto row = [&](size_t i, const char* label) {
        return Text(list + std::to_string(i + 1) + "/" + label);
    };
    ASSERT_EQ(ranking.size(), 8u);
    for (size_t i = 0; i < ranking.size(); ++i) {
        EXPECT_EQ(row(i, "Name"), ranking[i]->characterState->characterName->NickName()) << i;
        EXPECT_EQ(row(i, "Score"), std::to_string(scores[i])) << i;
    }
    EXPECT_EQ(row(0, "Name"), Bot(5)->characterName->NickName());
    EXPECT_EQ(row(2, "Name"), Hero()->characterName->NickName());
    EXPECT_EQ(Text("Scoreboard Canvas/Panel/Title"), "You placed #3");

    // Once the match has ended the board does not move.
    Bot(7)->characterScore->SetScore(90000);
    world->StepSeconds(0.6);
    EXPECT_EQ(row(0, "Name"), Bot(5)->characterName->NickName());
}

TEST_F(HudMatch, AnIoLevelUpOffersSkillButtonsAndPressingOneTakesIt) {
    Play(GameplayModeType::F4A_IO);
    QuietBots();
    CharacterState* hero = Hero();
    ASSERT_TRUE(
        world->StepUntil([&] { return hero->CurrentState() == CharacterStateType::ALIVE; }, 15));
    world->Step();
    EXPECT_TRUE(Shown("Fixed HUD Canvas/Level"));
    EXPECT_FALSE(Shown("Fixed HUD Canvas/KDA"));
    EXPECT_EQ(Text("Fixed HUD Canvas/Level/Text"),
              "Lv. " + std::to_string(hero->characterBeadBasket->Level()));
    EXPECT_FALSE(Shown("Fixed HUD Canvas/Skill Set"));
    // The side ranking follows the io standings.
    auto* ranking = m().scenes().FindObjectOfType<UIViewBeadScoreHUD>();
    ASSERT_NE(ranking, nullptr);
    Bot(6)->characterScore->SetScore(77777);
    hero->characterScore->SetBeadCount(hero->characterScore->BeadCount() + 1);
    world->Step();
    world->Step();
    ASSERT_TRUE(Shown("Bead Ranking Canvas/Panel"));
    // The expected names come from the controller's own ranking, cut to the number of rows the
    // panel has, or to fewer if there are fewer characters.
    auto top = ScoreBoardController::GetCurrentScoreListForIO(m());
    std::vector<std::string> expected;
    for (size_t i = 0; i < std::min<size_t>(top.size(), ranking->rowCount); ++i)
        expected.push_back(top[i]->characterState->characterName->NickName());
    EXPECT_EQ(ranking->names(), expected);
    // With a score this high the bot has to lead, which shows that the order follows the scores
    // set above.
    EXPECT_EQ(expected.front(), Bot(6)->characterName->NickName());
    EXPECT_EQ(Text("Bead Ranking Canvas/Panel/Rows/Row 1/Score"), "77,777Pt");

    auto* offer = m().Instance<SkillSetOffer>();
    ASSERT_NE(offer, nullptr);
    // Offers three skills of different kinds by hand, without collecting the beads for a level.
    // Their order fixes which button stands for which skill.
    offer->SetSkillSet({"Stat_Hp_Bonus", "PDW_Mine", "Effect_Self_Heal"},
                       *hero->characterBeadBasket);
    world->Step();
    ASSERT_TRUE(Shown("Fixed HUD Canvas/Skill Set"));
    EXPECT_EQ(Text("Fixed HUD Canvas/Skill Set/Skill 1/Name"), "HP Up");
    EXPECT_EQ(Text("Fixed HUD Canvas/Skill Set/Skill 3/Name"), "Self Heal");
    auto* skills = m().scenes().FindObjectOfType<UIViewSkillSetHUD>();
    // The second skill is PDW_Mine, whose category is 1, and that category is the index into the
    // colours.
    EXPECT_EQ(UiSystem::Find<ui::Image>(m(), "Fixed HUD Canvas/Skill Set/Skill 2")->color,
              skills->colors[1]);
    // Each skill the boxes give has a picture of its own that the painter knows.
    EXPECT_EQ(UiSystem::Find<ui::Image>(m(), "Fixed HUD Canvas/Skill Set/Skill 2/Icon")->sprite,
              "mine");
    auto* spawner = SpawnController::Instance(m());
    ASSERT_NE(spawner, nullptr);
    ASSERT_FALSE(spawner->itemTypesForRandomItemBox.empty());
    std::set<std::string> pictures;
    for (const std::string& type : spawner->itemTypesForRandomItemBox) {
        std::string icon = skills->IconOf(type);
        // The table itself must have an entry for the type, whatever IconOf returns for a type
        // without one.
        EXPECT_TRUE(skills->skillIconDic.contains(type)) << type;
        EXPECT_TRUE(ui::Image::KnownSprite(icon)) << type << ": " << icon;
        pictures.insert(icon);
    }
    // As many pictures as types means that no two types share one. The list of types is passed
    // through a set first, so a type listed twice counts once.
    EXPECT_EQ(pictures.size(), std::set<std::string>(spawner->itemTypesForRandomItemBox.begin(),
                                                     spawner->itemTypesForRandomItemBox.end())
                                   .size());

    // The third button stands for the third skill offered, so the hero must end up with the
    // self-healing effect. Taking it also empties the offer, which hides the panel.
    EXPECT_TRUE(UiSystem::Press(m(), "Fixed HUD Canvas/Skill Set/Skill 3"));
    world->StepSeconds(0.3);
    EXPECT_TRUE(offer->offer.empty());
    EXPECT_FALSE(Shown("Fixed HUD Canvas/Skill Set"));
    const auto& effects = hero->characterBeadBasket->ativeEffectList;
    EXPECT_NE(std::find(effects.begin(), effects.end(), "Effect_Self_Heal"), effects.end());
    EXPECT_EQ(Text("Fixed HUD Canvas/Skill Description/Text"), "Self Heal : Slowly regain HP.");
    // Together with the 0.3 seconds already gone since the press, this is past the time the
    // description stays up.
    world->StepSeconds(skills->descriptionTime);
    EXPECT_FALSE(Shown("Fixed HUD Canvas/Skill Description"));
}

TEST_F(HudMatch, TheEmoticonButtonOpensTheChoiceAndIsBlockedAfterAChoice) {
    Play(GameplayModeType::F4A_DEATHMATCH);
    QuietBots();
    CharacterState* hero = Hero();
    ASSERT_TRUE(
        world->StepUntil([&] { return hero->CurrentState() == CharacterStateType::ALIVE; }, 15));
    world->Step();
    const char* button = "Emoticon HUD Canvas/Emoticon Button";
    ASSERT_TRUE(UiSystem::Press(m(), button));
    EXPECT_TRUE(Shown("Emoticon HUD Canvas/Choices/Sad"));
    EXPECT_TRUE(UiSystem::Press(m(), button));  // twice: closed again
    EXPECT_FALSE(Shown("Emoticon HUD Canvas/Choices/Sad"));

    ASSERT_TRUE(UiSystem::Press(m(), button));
    // Making a choice does three things checked below: it sets the hero's emoticon, closes the
    // choices and starts the block on the button.
    ASSERT_TRUE(UiSystem::Press(m(), "Emoticon HUD Canvas/Choices/Angry"));
    world->Step();
    EXPECT_EQ(hero->GetComponent<CharacterEmoticon>()->CurrentEmoticon(), EmoticonType::ANGRY);
    EXPECT_FALSE(Shown("Emoticon HUD Canvas/Choices/Angry"));
    auto* control = m().scenes().FindObjectOfType<UIViewEmoticonHUD>();
    // First stops about 0.2 seconds short of the end of the block, where a press must be refused,
    // and then goes on 0.4 seconds to about 0.2 past it, where a press works again.
    world->StepSeconds(control->blockTime - 0.2);
    EXPECT_FALSE(UiSystem::Press(m(), button));
    world->StepSeconds(0.4);
    EXPECT_TRUE(UiSystem::Press(m(), button));
}

}  // namespace
}  // namespace quillet
