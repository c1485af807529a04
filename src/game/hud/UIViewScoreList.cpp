/*
 * Keeps a fixed set of rows in step with a ranking that the derived class supplies. Property
 * changes and players coming or going request a redraw, which RedrawNextFrame runs one frame later
 * through UpdateScoreBoard. Start builds the rows and requests the first redraw. Derived classes
 * also name the watched properties and write the row contents.
 */
#include "game/hud/UIViewScoreList.h"

#include <charconv>

#include "engine/Machine.h"
#include "engine/ui/UiSystem.h"
#include "game/character/CharacterName.h"
#include "game/character/CharacterScore.h"
#include "game/character/CharacterState.h"
#include "game/hud/HudLocal.h"
#include "game/hud/ListItemScore.h"
#include "game/match/TimeController.h"

namespace quillet {

namespace {
// Watches reads a single digit as the character number, so this must not exceed 10.
constexpr int kCharacterNumbers = 8;
}  // namespace

void UIViewScoreList::Start() {
    rowBuilder_.setName(rowTemplate);
    GameObject* list = ui::UiSystem::FindObject(machine(), listPath);
    if (!list) {
        machine().log().Warning("UIViewScoreList: no list at \"" + listPath + "\"");
        return;
    }
    // Rows lacking a ListItemScore are left out, so rows_ can be shorter than rowCount.
    for (GameObject* row : rowBuilder_.BuildRankedRows(machine(), list, rowCount, rowSpacing))
        if (auto* item = row->GetComponent<ListItemScore>()) rows_.emplace_back(item);
    DelayedRedraw();
}

bool UIViewScoreList::Watches(std::string_view key) const {
    // "<name><number>": the number is the key's last digit, 0 to 7.
    if (key.size() < 2) return false;
    int number = -1;
    auto [end, error] =
        std::from_chars(key.data() + key.size() - 1, key.data() + key.size(), number);
    if (error != std::errc{} || number < 0 || number >= kCharacterNumbers) return false;
    // If "score" is watched, "score3" splits into "score" and 3 and matches, while "score8" was
    // refused above.
    std::string_view name = key.substr(0, key.size() - 1);
    for (std::string_view watched : PropertyKeys())
        if (name == watched) return true;
    return false;
}

void UIViewScoreList::OnPlayerPropertiesUpdate(RoomMember, const room::PropertyTable& changed) {
    for (const auto& [key, value] : changed)
        if (Watches(key)) {
            DelayedRedraw();
            return;
        }
}

void UIViewScoreList::OnPlayerEnteredRoom(RoomMember) {
    DelayedRedraw();
}

void UIViewScoreList::OnPlayerLeftRoom(RoomMember) {
    DelayedRedraw();
}

void UIViewScoreList::DelayedRedraw() {
    if (redrawPending_) return;
    redrawPending_ = true;
    StartRoutine(RedrawNextFrame());
}

Routine UIViewScoreList::RedrawNextFrame() {
    co_await NextFrame();
    // Cleared before the redraw, so a request made while it runs schedules another one instead of
    // being lost.
    redrawPending_ = false;
    UpdateScoreBoard();
}

void UIViewScoreList::UpdateScoreBoard() {
    Machine& m = machine();
    RoomService* r = HudLocal::Room(m);
    auto* timer = TimeController::Instance(m);
    if (!r || !r->isConnected() || (timer && timer->timerMode == TimerModeType::ENDING)) return;
    ++redraws_;
    for (const Ref<ListItemScore>& row : rows_)
        if (row) row->HideValues();
    std::vector<CharacterScore*> ranking = Ranking();
    CharacterState* hero = HudLocal::Hero(m);
    CharacterTeamType myTeam = HudLocal::TeamOf(hero);
    for (size_t i = 0; i < rows_.size(); ++i) {
        ListItemScore* row = rows_[i].get();
        if (!row) continue;
        // Rows and ranking may differ in length: 8 rows and 3 scores hide rows 3 to 7, and scores
        // beyond the last row are dropped.
        CharacterScore* s = i < ranking.size() ? ranking[i] : nullptr;
        if (row->gameObject().activeSelf() != (s != nullptr)) row->gameObject().SetActive(s);
        if (!s) continue;
        CharacterState* who =
            s->characterState ? s->characterState.get() : s->GetComponent<CharacterState>();
        bool isMine = who && who == hero;
        // Without a team there are no allies, so everyone but the own character is passed to Fill
        // as an enemy.
        bool isAlly =
            !isMine && myTeam != CharacterTeamType::NONE && HudLocal::TeamOf(who) == myTeam;
        std::string name = who && who->characterName ? who->characterName->NickName() : "";
        if (name.empty()) name.assign(1, '-');
        Fill(*row, *s, name, isMine, !isMine && !isAlly);
    }
}

}  // namespace quillet
