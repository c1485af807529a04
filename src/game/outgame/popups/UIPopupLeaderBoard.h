#pragma once

#include <string>

#include "game/ui/UIPopup.h"

namespace quillet {

/// The best-score top 20, fetched at every opening; the player's own row is marked, and a player
/// outside a full top 20 gets a 21st row with their own rank and best score.
class UIPopupLeaderBoard : public UIPopup {
public:
    static constexpr int kTopRows = 20;

    std::string rowList = "Panel/Rows";
    std::string rowTree = "Rank Row";
    std::string noRankingInfo = "Panel/No Ranking";
    float rowSpacing = 52;
    bool isMyRankTop20 = false;

    static void Describe(Fields<UIPopupLeaderBoard>& f) {
        DescribePopup(f);
        f.add("rowTree", &UIPopupLeaderBoard::rowTree)
            .add("rowSpacing", &UIPopupLeaderBoard::rowSpacing);
    }

    /// Fetches the ranking under the busy overlay; the popup opens once it is there.
    void Open() override;
    void GetLeaderBoardDataSuccess();
    void GetLeaderBoardDataFail();
    void SetLeaderBoard();
    void Close() override;

    /// The rows shown now, in order.
    int RowCount() const;

protected:
    void Wire() override;

private:
    void ClearRows();
    void AddRow(int rank, int score, const std::string& name, bool isMine);
    int rows_ = 0;
};

}  // namespace quillet
