#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/Fields.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "game/hud/HudTemplate.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class CharacterScore;
class ListItemScore;

/// A ranked list of score rows filled from the top with the scoreboard controller's ranking: the
/// own character, allies and enemies told apart by the row's colour, rows without a character
/// left hidden. It redraws one frame after a player property it shows changes, a player comes
/// or goes, or a character leaves the match; once the match is ending it keeps what it showed.
/// The deathmatch board, the io board and the io side ranking are built on it.
class UIViewScoreList : public NetworkBehaviour {
public:
    /// The list object the rows are built under, by path from the UI root.
    std::string listPath;
    std::string rowTemplate;
    int rowCount = 8;
    float rowSpacing = 44.0f;

    template <typename T>
    static void DescribeList(Fields<T>& f) {
        f.template add<std::string>("listPath", &UIViewScoreList::listPath)
            .template add<std::string>("rowTemplate", &UIViewScoreList::rowTemplate)
            .template add<int>("rowCount", &UIViewScoreList::rowCount)
            .template add<float>("rowSpacing", &UIViewScoreList::rowSpacing);
    }

    /// The rows in display order.
    const std::vector<Ref<ListItemScore>>& itemList() const { return rows_; }
    /// Redraws now; nothing while not connected or once the match is ending.
    void UpdateScoreBoard();
    /// Redraws one frame later; requests before it runs share it.
    void DelayedRedraw();
    /// The map is there (the room connection's call for the side ranking).
    void InitializeAfterMapLoad() { DelayedRedraw(); }
    /// A character left the match (its team component's call).
    void OnCharacterTeamDestroyed() { DelayedRedraw(); }
    /// How many redraws filled the rows.
    int redrawCount() const { return redraws_; }

    /// Whether a changed player property is one of the values this list shows: one of its keys
    /// followed by a character number 0 to 7.
    bool Watches(std::string_view key) const;

    void Start() override;
    void OnPlayerPropertiesUpdate(RoomMember member, const room::PropertyTable& changed) override;
    void OnPlayerEnteredRoom(RoomMember member) override;
    void OnPlayerLeftRoom(RoomMember member) override;

protected:
    virtual std::vector<CharacterScore*> Ranking() = 0;
    /// The player property names whose change redraws the list.
    virtual std::vector<std::string_view> PropertyKeys() const = 0;
    virtual void Fill(ListItemScore& row, CharacterScore& score, const std::string& name,
                      bool isMine, bool isEnemy) = 0;

private:
    Routine RedrawNextFrame();

    HudTemplate rowBuilder_;
    std::vector<Ref<ListItemScore>> rows_;
    bool redrawPending_ = false;
    int redraws_ = 0;
};

}  // namespace quillet
