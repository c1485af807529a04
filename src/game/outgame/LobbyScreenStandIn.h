#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Fields.h"
#include "game/match/BattleResult.h"
#include "game/match/MatchTypes.h"

namespace quillet {

namespace ui {
class Button;
class InputField;
class Text;
}  // namespace ui

/// The lobby screen until the real one exists, on the lobby's canvas: the title, the player's
/// name, one button per public mode, a friend room (create under the own full nickname, or join
/// a friend's "name#0000"), and the last match's rows. A press fills the machine's MatchRequest
/// and releases its hold; OutgameStandIn then starts the match. Widgets are found by their paths
/// below this object ("Modes/FreeForAll" ...), so the layout lives in content.
class LobbyScreenStandIn : public Component {
public:
    /// Most UTF-16 units of a display name.
    int nameLimit = 16;

    void Start() override;
    void Update() override;

    /// What the buttons do; false (with the reason in the status line) when nothing started.
    bool StartPublic(GameplayModeType mode);
    bool CreateFriendRoom(GameplayModeType mode);
    bool JoinFriendRoom();

    /// A display name the backend takes: letters (any script), digits and spaces, at least two
    /// characters.
    static bool ValidName(std::string_view name);
    /// A friend room as typed ("name#0000", spaces around it ignored) into its room name; false
    /// when the name part is not a valid name or the number is not four digits.
    static bool ParseFriendRoom(std::string_view typed, std::string* roomName);

    /// The status line's key and arguments (also shown on screen).
    const std::string& statusKey() const { return statusKey_; }
    /// The rows shown from the last match.
    const std::vector<BattleResult>& resultRows() const { return resultRows_; }
    /// A press has released the request; the buttons stay off until the match starts.
    bool started() const { return started_; }

    static void Describe(Fields<LobbyScreenStandIn>& f) {
        f.add("nameLimit", &LobbyScreenStandIn::nameLimit);
    }

private:
    template <typename T>
    T* Widget(std::string_view path) const;
    void Wire();
    bool Release(GameplayModeType mode, const std::string& privateRoom, bool create);
    void SetStatus(std::string key, std::string arg = {});
    void ShowResult();
    bool CanStart() const;
    void RefreshButtons();
    std::string TypedName() const;

    std::string statusKey_;
    std::vector<BattleResult> resultRows_;
    bool resultShown_ = false;
    bool started_ = false;
    bool wired_ = false;
};

}  // namespace quillet
