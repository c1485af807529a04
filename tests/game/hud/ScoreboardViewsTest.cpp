/*
 * Plays one-machine matches of eight characters and compares what the big scoreboard and the side
 * ranking display with the scores behind them. Scores go in through CharacterScore, frames are
 * stepped so that the boards redraw, and the result is read back from labels found by their scene
 * path. The first test needs no match and asks bare views which keys concern them. The others
 * share a fixture whose Play has to run before any lookup, because it builds the world the lookups
 * use.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "MatchTestSupport.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widget.h"
#include "game/character/CharacterAI.h"
#include "game/character/CharacterName.h"
#include "game/character/CharacterScore.h"
#include "game/hud/ListItemScoreIO.h"
#include "game/hud/ListItemScoreRumble.h"
#include "game/hud/UIViewBeadScoreHUD.h"
#include "game/hud/UIViewScoreboard.h"
#include "game/hud/UIViewScoreboardIO.h"
#include "game/hud/UIViewScoreboardRumble.h"
#include "game/match/CharacterEntry.h"
#include "game/match/CharacterTeam.h"
#include "game/match/ScoreBoardController.h"

namespace quillet {
namespace {

using ui::UiSystem;

// A key counts when a watched prefix stands at its very start and a character number from 0 to 7
// follows. Hence "score8", the bare "score" and "myscore1" are rejected, while "team5" concerns
// all three views.
TEST(ScoreListKeys, EachBoardRedrawsForItsOwnKeysOfCharacterNumbersZeroToSeven) {
    UIViewScoreboardRumble rumble;
    UIViewScoreboardIO io;
    UIViewBeadScoreHUD beads;
    // key, deathmatch board, io board, side ranking
    for (auto [key, r, i, b] : {std::tuple{"score0", true, true, false},
                                {"score7", true, true, false},
                                {"score8", false, false, false},
                                {"score_kill3", true, false, false},
                                {"score_die1", true, false, false},
                                {"score_assist6", true, false, false},
                                {"score_bead2", false, false, true},
                                {"team5", true, true, true},
                                {"hp0", false, false, false},
                                {"score", false, false, false},
                                {"myscore1", false, false, false}}) {
        EXPECT_EQ(rumble.Watches(key), r) << key;
        EXPECT_EQ(io.Watches(key), i) << key;
        EXPECT_EQ(beads.Watches(key), b) << key;
    }
}

struct ScoreboardViews : testing::Test, test::MatchWorld {
    Machine& m() { return world->machine(0); }

    // Returns void because gtest's ASSERT macros leave the function with a plain return.
    void Play(GameplayModeType mode) {
        Build(1, mode);
        ASSERT_TRUE(EnterAndWait(0));
        // Entering the room does not mean that the match is full, so the wait goes on until all
        // eight characters exist; the tests address ids 0 to 7 without checking for null.
        ASSERT_TRUE(world->StepUntil([&] { return Characters(0).size() == 8; }, 30));
        // With their AI off the characters do not act by themselves while exact scores and redraw
        // counts are compared.
        for (CharacterAI* ai : m().scenes().FindObjectsOfType<CharacterAI>()) ai->setEnabled(false);
        world->StepSeconds(0.5);
    }
    // All eight characters, bots included, belong to the local member, so the id alone picks one.
    CharacterState* Character(int id) {
        return CharacterState::GetCharacterWithPlayerAndCharacterId(
            m(), world->room(0).localMember(), id);
    }
    ui::Text* Label(const std::string& path) { return UiSystem::Find<ui::Text>(m(), path); }
    // A path that finds no widget also gives false, so a negative check says more next to a
    // positive one on a sibling panel.
    bool Shown(std::string_view path) {
        auto* w = UiSystem::Find<ui::Widget>(m(), path);
        return w && UiSystem::Shown(*w);
    }
};

TEST_F(ScoreboardViews, ATeamBoardColoursTheOwnRowAlliesAndEnemiesInEveryColumn) {
    Play(GameplayModeType::TEAM_DEATHMATCH);
    // Falling scores fix the ranking: id 0 gets 8000 and lands in row 1, id 7 gets 1000 and lands
    // in row 8. Kills and assists differ for every id but 0 (id 3 has 3 and 6), so swapped columns
    // would show.
    for (int id = 0; id < 8; ++id) {
        Character(id)->characterScore->SetScore(1000 * (8 - id));
        Character(id)->characterScore->SetKillCount(id);
        Character(id)->characterScore->SetAssistCount(2 * id);
    }
    // The redraw follows a changed value one frame later, hence two steps.
    world->Step();
    world->Step();
    ASSERT_TRUE(UiSystem::Press(m(), "Fixed HUD Canvas/Scoreboard Button"));
    world->Step();
    EXPECT_TRUE(Shown("Scoreboard Canvas/Panel/Rumble"));
    EXPECT_FALSE(Shown("Scoreboard Canvas/Panel/IO"));

    auto* board = m().scenes().FindObjectOfType<UIViewScoreboardRumble>();
    ASSERT_EQ(board->itemList().size(), 8u);
    // The expected colours come from a list item itself, so the test checks who gets which colour
    // and not the shades.
    const ListItemScore& colours = *board->itemList()[0];
    CharacterTeamType mine = Character(0)->GetComponent<CharacterTeam>()->team;
    int allies = 0, enemies = 0;
    for (int id = 0; id < 8; ++id) {
        // Ranked by score: character id sits in row id + 1.
        std::string row = "Scoreboard Canvas/Panel/Rumble/Rows/Row " + std::to_string(id + 1);
        CharacterState* who = Character(id);
        ASSERT_EQ(Label(row + "/Name")->text, who->characterName->NickName()) << id;
        // The own character shares its team but is kept out of both counts, which therefore add up
        // to seven.
        bool ally = id != 0 && who->GetComponent<CharacterTeam>()->team == mine;
        (ally ? allies : enemies) += id != 0;
        Color expected = id == 0 ? colours.myColor : ally ? colours.allyColor : colours.enemyColor;
        for (const char* label : {"Name", "Score", "Kills", "Deaths", "Assists"})
            EXPECT_EQ(Label(row + "/" + label)->color, expected) << row << " " << label;
        EXPECT_EQ(Label(row + "/Kills")->text, std::to_string(id));
        EXPECT_EQ(Label(row + "/Assists")->text, std::to_string(2 * id));
    }
    // Two teams of four: three others beside the own character, four against it.
    EXPECT_EQ(allies, 3);
    EXPECT_EQ(enemies, 4);
}

TEST_F(ScoreboardViews, OnlyTheBoardsKeysRedrawItOneFrameLaterOnceForABurst) {
    Play(GameplayModeType::F4A_DEATHMATCH);
    auto* board = m().scenes().FindObjectOfType<UIViewScoreboardRumble>();
    RoomMember me = world->room(0).localMember();
    // Drawing during Play has already moved the counter, so the checks below are relative to this
    // value.
    int before = board->redrawCount();
    // A health value is no business of the board.
    CharacterEntry::Write(me, "hp", 3, 10);
    // One step more than a redraw takes, so that a late one would be noticed too.
    world->Step();
    world->Step();
    world->Step();
    EXPECT_EQ(board->redrawCount(), before);

    // Three of its values in one frame: one redraw, with all of them.
    Character(3)->characterScore->SetScore(90000);
    Character(3)->characterScore->SetKillCount(9);
    Character(4)->characterScore->SetDieCount(4);
    world->Step();
    world->Step();
    EXPECT_EQ(board->redrawCount(), before + 1);
    // 90000 points put character 3 in the first row. Its kills were written after its score, so
    // the 9 shows that the single redraw came after the whole burst.
    const std::string top = "Scoreboard Canvas/Panel/Rumble/Rows/Row 1/";
    EXPECT_EQ(Label(top + "Name")->text, Character(3)->characterName->NickName());
    EXPECT_EQ(Label(top + "Kills")->text, "9");

    // A character leaving the match redraws it too; its row is then empty and transparent.
    world->room(0).Destroy(Character(7)->gameObject());
    world->Step();
    world->Step();
    EXPECT_EQ(board->redrawCount(), before + 2);
    // The ranking shrinks to seven while the board keeps its eight rows, which leaves row 8
    // without a character.
    auto ranking = ScoreBoardController::GetCurrentScoreListForRumble(m());
    ASSERT_EQ(ranking.size(), 7u);
    const std::string last = "Scoreboard Canvas/Panel/Rumble/Rows/Row 8";
    // The row is deactivated and not destroyed, so it and its label can still be looked up.
    EXPECT_FALSE(UiSystem::FindObject(m(), last)->activeSelf());
    EXPECT_EQ(Label(last + "/Name")->color, Color::Clear());
}

TEST_F(ScoreboardViews, TheIoBoardShowsPointsInBlueAndTheSideRankingItsTopFive) {
    Play(GameplayModeType::F4A_IO);
    ASSERT_TRUE(UiSystem::Press(m(), "Fixed HUD Canvas/Scoreboard Button"));
    Character(6)->characterScore->SetScore(12345);
    world->Step();
    world->Step();
    EXPECT_TRUE(Shown("Scoreboard Canvas/Panel/IO"));
    EXPECT_FALSE(Shown("Scoreboard Canvas/Panel/Rumble"));
    EXPECT_FALSE(Shown("Scoreboard Canvas/Panel/Leave"));  // the io match leaves by its menu

    auto* board = m().scenes().FindObjectOfType<UIViewScoreboardIO>();
    const ListItemScore& colours = *board->itemList()[0];
    const std::string rows = "Scoreboard Canvas/Panel/IO/Rows/Row ";
    EXPECT_EQ(Label(rows + "1/Name")->text, Character(6)->characterName->NickName());
    // Points get a thousands separator and a unit: 12345 becomes "12,345Pt".
    EXPECT_EQ(Label(rows + "1/Score")->text, "12,345Pt");
    EXPECT_EQ(Label(rows + "1/Score")->color, ListItemScoreIO::kPointsBlue);
    // Only the score column is blue; the name still follows the owner's role, and in a
    // free-for-all character 6 is an enemy.
    EXPECT_EQ(Label(rows + "1/Name")->color, colours.enemyColor);
    // Only character 6 was given a score, so the own row is searched for by name. Rows count from
    // 1, so 0 means that it was not found.
    int own = 0;
    for (int i = 1; i <= 8; ++i)
        if (Label(rows + std::to_string(i) + "/Name")->text ==
            Character(0)->characterName->NickName()) {
            own = i;
            EXPECT_EQ(Label(rows + std::to_string(i) + "/Name")->color, colours.myColor);
            EXPECT_EQ(Label(rows + std::to_string(i) + "/Score")->color,
                      ListItemScoreIO::kPointsBlue);
        }
    EXPECT_NE(own, 0);

    // Eight characters, five rows on the side: the top five.
    auto* side = m().scenes().FindObjectOfType<UIViewBeadScoreHUD>();
    ASSERT_EQ(side->itemList().size(), 5u);
    EXPECT_EQ(side->names().size(), 5u);
    EXPECT_EQ(Label("Bead Ranking Canvas/Panel/Rows/Row 1/Rank")->color, Color::White());
}

}  // namespace
}  // namespace quillet
