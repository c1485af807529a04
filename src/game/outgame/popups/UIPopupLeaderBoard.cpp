/*
 * Loads the ranking from the backend and shows it as a column of rows. `Open` only starts the
 * request under the busy overlay; the popup itself opens when the data arrives, and on failure an
 * alert is shown instead. The rows are then built from the account's data, with `rows_` giving
 * each its name and position.
 */
#include "game/outgame/popups/UIPopupLeaderBoard.h"

#include "engine/Machine.h"
#include "engine/ui/Widget.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/outgame/popups/ListItemRank.h"
#include "game/ui/UIManager.h"

namespace quillet {

void UIPopupLeaderBoard::Wire() {
    OnButton("Panel/Close", &UIPopupLeaderBoard::Close);
}

// Without an account it returns before the overlay is raised, since no callback would come to
// lower it.
void UIPopupLeaderBoard::Open() {
    auto* account = ServerNetworkManager::Instance(machine());
    auto* manager = UIManager::Instance(machine());
    if (!account) return;
    if (manager) manager->ShowBusy();
    Ref<UIPopupLeaderBoard> self(this);
    account->GetLeaderBoardData(
        [self] {
            if (self) self->GetLeaderBoardDataSuccess();
        },
        [self] {
            if (self) self->GetLeaderBoardDataFail();
        });
}

void UIPopupLeaderBoard::GetLeaderBoardDataFail() {
    machine().log().Debug("GetLeaderBoardDataFail");
    if (auto* manager = UIManager::Instance(machine())) {
        manager->HideBusy();
        manager->ShowAlertLocalized("UI.Message.GetLeaderBoardDataFAil", {});
    }
}

// The base `Open` is called here because this class's own `Open` would send the request again.
void UIPopupLeaderBoard::GetLeaderBoardDataSuccess() {
    machine().log().Debug("LeaderBoardOpen");
    if (auto* manager = UIManager::Instance(machine())) manager->HideBusy();
    UIPopup::Open();
    SetLeaderBoard();
}

void UIPopupLeaderBoard::SetLeaderBoard() {
    // Old rows go first, so opening again or finding no data does not leave earlier entries on
    // screen.
    ClearRows();
    auto* account = ServerNetworkManager::Instance(machine());
    GameObject* none = Child(noRankingInfo);
    if (!account || account->Account().leaderBoardData.empty()) {
        machine().log().Debug("No Ranking Data!");
        if (none) none->SetActive(true);
        return;
    }
    if (none) none->SetActive(false);
    const std::string& me = account->Account().nickName;
    isMyRankTop20 = false;
    int rank = 0;
    for (const RankingEntry& entry : account->Account().leaderBoardData) {
        // The own row is recognised by display name. An empty nickname matches nobody, so a player
        // without one is not confused with a nameless entry.
        bool mine = !me.empty() && entry.displayName == me;
        isMyRankTop20 = isMyRankTop20 || mine;
        AddRow(++rank, entry.value, entry.displayName, mine);
    }
    // The backend numbers positions from 0; the list shows ranks from 1.
    if (rank == kTopRows && !isMyRankTop20) {
        // Position 0 becomes rank 1 and 37 becomes 38. A negative position means no known rank and
        // is passed as -1, which the row shows as "#-". This extra row is added only below a full
        // list that lacks the player.
        int own = account->Account().userRank >= 0 ? account->Account().userRank + 1 : -1;
        AddRow(own, account->Account().bestScore, me, true);
    }
}

void UIPopupLeaderBoard::AddRow(int rank, int score, const std::string& name, bool isMine) {
    GameObject* list = Child(rowList);
    if (!list) return;
    GameObject* row = UIManager::BuildTree(machine(), rowTree, &list->transform());
    if (!row) return;
    // The first row is "Row 1" at height 0 and the third is "Row 3" at twice `rowSpacing`. The
    // count grows only when a row was really built, so a failed one leaves no gap.
    row->setName("Row " + std::to_string(rows_ + 1));
    if (auto* w = row->GetComponent<ui::Widget>())
        w->position.y = rowSpacing * static_cast<float>(rows_);
    if (auto* item = row->GetComponent<ListItemRank>())
        item->SetRankItemValue(rank, score, name, isMine);
    ++rows_;
}

void UIPopupLeaderBoard::ClearRows() {
    if (GameObject* list = Child(rowList))
        for (Transform* t : list->transform().children())
            machine().scenes().Destroy(t->gameObject());
    // Resetting the count makes the next row start from the first position again.
    rows_ = 0;
}

// Includes the player's extra row when there is one.
int UIPopupLeaderBoard::RowCount() const {
    return rows_;
}

// The rows are dropped on closing, and the next opening builds them from newly requested data.
void UIPopupLeaderBoard::Close() {
    if (isOpening || isClosing) return;
    ClearRows();
    UIPopup::Close();
}

}  // namespace quillet
