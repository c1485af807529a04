/*
 * Drives a lobby screen from widgets found by path. Start wires the buttons and fields once; after
 * that, Update keeps the buttons' state current, moves the status line on after sign-in and
 * retries the result rows until they are shown. Public play, creating a room and joining one all
 * end in Release, which checks the name, fills the shared MatchRequest and clears its hold last,
 * possibly after a rename has been answered. The flag started_ is set on the way, so one screen
 * releases at most one request.
 */
#include "game/outgame/LobbyScreenStandIn.h"

#include <algorithm>
#include <functional>

#include "engine/Machine.h"
#include "engine/TextFormat.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/flow/MatchRequest.h"
#include "game/flow/PlayerInfoManager.h"
#include "game/outgame/OutgameStandIn.h"
#include "game/outgame/popups/UIPopupCoupon.h"
#include "game/outgame/popups/UIPopupLeaderBoard.h"
#include "game/outgame/popups/UIPopupOption.h"
#include "game/outgame/popups/UIPopupStart.h"
#include "game/ui/UIManager.h"

namespace quillet {

namespace {

// The two halves of the last friend room joined: JoinFriendRoom stores them and Wire puts them
// back into the room field.
constexpr const char* kPreviousNickname = "friend_battle_previous_nickname";
constexpr const char* kPreviousNumber = "friend_battle_previous_number";

/// The friend-room mode list, in the order of its dropdown's options.
constexpr GameplayModeType kModes[] = {GameplayModeType::F4A_IO, GameplayModeType::F4A_DEATHMATCH,
                                       GameplayModeType::TEAM_DEATHMATCH};
// Runs parallel to kModes: the dropdown is filled from these keys and its value then indexes
// kModes, so both lists need the same order and length.
constexpr const char* kModeKeys[] = {"UI.Lobby.QuickPlayIo", "UI.Lobby.FreeForAll",
                                     "UI.Lobby.TeamDeathmatch"};

// Returns a view into the caller's text, so that text must outlive the result. Only spaces and
// tabs are cut; a blank string gives an empty view.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Joins surrogate pairs so that a character outside the 16-bit range counts once. A surrogate
// without its partner is passed on as it is, and LetterOrDigit then refuses it.
std::vector<char32_t> CodePoints(std::string_view utf8) {
    std::u16string units = ToUtf16(utf8);
    std::vector<char32_t> out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            // For the units 0xD83D 0xDE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

/// Letters of the scripts players write names in, and digits. Symbols, punctuation and emoji
/// are not letters.
bool LetterOrDigit(char32_t c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    // 0xD7 and 0xF7 are the multiplication and division signs, which sit among the accented
    // letters.
    if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;       // Latin letters with marks
    // The code points left out are punctuation inside letter ranges: 0x37E is the Greek question
    // mark, 0x387 the Greek middle dot and 0x30FB the katakana middle dot.
    return (c >= 0x370 && c <= 0x3FF && c != 0x37E && c != 0x387) ||  // Greek
           (c >= 0x400 && c <= 0x52F) ||                              // Cyrillic
           (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3131 && c <= 0x318E) ||  // Hangul jamo
           (c >= 0xAC00 && c <= 0xD7A3) ||                                  // Hangul syllables
           (c >= 0x3041 && c <= 0x30FF && c != 0x30FB) ||                   // kana
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF);    // Han
}

}  // namespace

bool LobbyScreenStandIn::ValidName(std::string_view name) {
    auto chars = CodePoints(name);
    // Counts code points, not bytes: a single Han character takes three bytes in UTF-8 but is
    // still too short.
    if (chars.size() < 2) return false;
    for (char32_t c : chars)
        if (c != ' ' && !LetterOrDigit(c)) return false;
    return true;
}

// Accepts " Ann # 0042 " and yields "Ann#0042". A null roomName only validates, and on failure the
// target is left untouched.
bool LobbyScreenStandIn::ParseFriendRoom(std::string_view typed, std::string* roomName) {
    typed = Trim(typed);
    // Splits at the last '#'. In "A#b#1234" the name part becomes "A#b", which ValidName refuses
    // because '#' is neither a letter nor a digit.
    auto hash = typed.rfind('#');
    if (hash == std::string_view::npos) return false;
    std::string_view name = Trim(typed.substr(0, hash));
    std::string_view number = Trim(typed.substr(hash + 1));
    if (number.size() != 4) return false;
    for (char c : number)
        if (c < '0' || c > '9') return false;
    if (!ValidName(name)) return false;
    if (roomName) *roomName = std::string(name) + "#" + std::string(number);
    return true;
}

// Callers test the result for null, so a layout may leave a widget out and lose only what depends
// on it.
template <typename T>
T* LobbyScreenStandIn::Widget(std::string_view path) const {
    return ui::UiSystem::Find<T>(gameObject(), path);
}

void LobbyScreenStandIn::Start() {
    Wire();
    ShowResult();
}

void LobbyScreenStandIn::Wire() {
    if (wired_) return;
    wired_ = true;
    Ref<LobbyScreenStandIn> self(this);
    auto on = [&](std::string_view path, std::function<void(LobbyScreenStandIn&)> action) {
        // The handler holds a Ref and tests it at the press, because the button could still be
        // pressed after this component is gone.
        if (auto* b = Widget<ui::Button>(path))
            b->onClick = [self, action] {
                if (self) action(*self);
            };
        else
            machine().log().Warning("LobbyScreenStandIn: no button at " + std::string(path));
    };
    on("Modes/QuickPlayIo", [](LobbyScreenStandIn& s) { s.StartPublic(GameplayModeType::F4A_IO); });
    on("Modes/FreeForAll",
       [](LobbyScreenStandIn& s) { s.StartPublic(GameplayModeType::F4A_DEATHMATCH); });
    on("Modes/TeamDeathmatch",
       [](LobbyScreenStandIn& s) { s.StartPublic(GameplayModeType::TEAM_DEATHMATCH); });
    on("Friends/Create", [](LobbyScreenStandIn& s) {
        auto* d = s.Widget<ui::Dropdown>("Friends/Mode");
        // Clamping keeps the index inside kModes. Without a dropdown the fallback is 1, the same
        // entry Wire preselects.
        int i = d ? std::clamp(d->value, 0, 2) : 1;
        s.CreateFriendRoom(kModes[i]);
    });
    on("Friends/Join", [](LobbyScreenStandIn& s) { s.JoinFriendRoom(); });
    on("Battle", [](LobbyScreenStandIn& s) {
        if (auto* start = UIManager::FindPopup<UIPopupStart>(s.machine())) start->Open();
    });
    on("Ranking", [](LobbyScreenStandIn& s) {
        if (auto* board = UIManager::FindPopup<UIPopupLeaderBoard>(s.machine())) board->Open();
    });
    on("Coupon", [](LobbyScreenStandIn& s) {
        if (auto* coupon = UIManager::FindPopup<UIPopupCoupon>(s.machine())) coupon->Open();
    });
    on("Options", [](LobbyScreenStandIn& s) {
        if (auto* options = UIManager::FindPopup<UIPopupOption>(s.machine())) options->Open();
    });

    Localisation& table = machine().localisation();
    if (auto* name = Widget<ui::InputField>("Name/Field")) {
        name->characterLimit = nameLimit;
        name->placeholder = table.Get("UI.Lobby.NamePlaceholder");
        // The request's nickname goes in only when the field is empty, so text already there is
        // kept.
        if (auto* request = machine().services().Get<MatchRequest>())
            if (name->text.empty()) name->SetText(request->nickname);
    }
    if (auto* mode = Widget<ui::Dropdown>("Friends/Mode")) {
        mode->options.clear();
        for (const char* key : kModeKeys) mode->options.push_back(table.Get(key));
        mode->SetValue(1);
    }
    if (auto* room = Widget<ui::InputField>("Friends/Room")) {
        room->placeholder = table.Get("UI.Lobby.RoomPlaceholder");
        PrefsStore& prefs = machine().prefs();
        std::string nick = prefs.GetString(kPreviousNickname);
        // Stored halves "Ann" and "0042" become "Ann#0042", the form ParseFriendRoom accepts; a
        // missing number falls back to "0000" so the text keeps that form.
        if (!nick.empty()) room->SetText(nick + "#" + prefs.GetString(kPreviousNumber, "0000"));
    }
    // Update waits for exactly this key before it fills in the name and changes the status.
    SetStatus("UI.Lobby.SigningIn");
}

// The request must still be on hold: once the hold is cleared a match is already on its way, and
// changing the request would come too late.
bool LobbyScreenStandIn::CanStart() const {
    auto* lobby = machine().scenes().FindObjectOfType<OutgameStandIn>();
    auto* request = machine().services().Get<MatchRequest>();
    return lobby && lobby->signedIn && request && request->hold && !started_;
}

void LobbyScreenStandIn::RefreshButtons() {
    bool can = CanStart();
    // "Options" is not in this list, so it stays usable before sign-in and after a press.
    for (const char* path : {"Modes/QuickPlayIo", "Modes/FreeForAll", "Modes/TeamDeathmatch",
                             "Friends/Create", "Friends/Join", "Battle", "Ranking", "Coupon"})
        if (auto* b = Widget<ui::Button>(path)) b->interactable = can;
}

void LobbyScreenStandIn::Update() {
    auto* lobby = machine().scenes().FindObjectOfType<OutgameStandIn>();
    auto* request = machine().services().Get<MatchRequest>();
    bool signedIn = lobby && lobby->signedIn;
    RefreshButtons();

    // Testing the status key makes this block run once: it ends by setting another key. It also
    // leaves a message set by a failed press in place.
    if (statusKey_ == "UI.Lobby.SigningIn" && signedIn) {
        // Fill the name in once the account knows it, unless the player has typed one.
        auto* name = Widget<ui::InputField>("Name/Field");
        auto* account = ServerNetworkManager::Instance(machine());
        if (name && account && !name->focused && name->text.empty())
            name->SetText(account->Account().NickNameWithoutTail());
        // A request that is not on hold starts without a press, so the player is told it is
        // starting instead of being invited to choose.
        bool waiting = request && request->hold;
        SetStatus(waiting ? "UI.Lobby.Ready" : "UI.Lobby.Starting");
    }
    if (!resultShown_) ShowResult();
}

// A missing field and a blank one both give an empty string, which Release takes as "keep the
// account's name".
std::string LobbyScreenStandIn::TypedName() const {
    auto* name = Widget<ui::InputField>("Name/Field");
    return name ? std::string(Trim(name->text)) : std::string();
}

bool LobbyScreenStandIn::StartPublic(GameplayModeType mode) {
    return Release(mode, {}, false);
}

bool LobbyScreenStandIn::CreateFriendRoom(GameplayModeType mode) {
    return Release(mode, {}, true);
}

bool LobbyScreenStandIn::JoinFriendRoom() {
    auto* field = Widget<ui::InputField>("Friends/Room");
    std::string room;
    // The text is checked before CanStart so that a mistyped room is reported even while no match
    // can start.
    if (!field || !ParseFriendRoom(field->text, &room)) {
        SetStatus("UI.Join.Invalid");
        return false;
    }
    if (!CanStart()) return false;
    auto hash = room.rfind('#');
    // Stored before Release checks the player's own name, so the room is remembered even if that
    // check refuses the start. The parsed room always contains a '#', so the split is valid.
    machine().prefs().SetString(kPreviousNickname, room.substr(0, hash));
    machine().prefs().SetString(kPreviousNumber, room.substr(hash + 1));
    // The mode stays UNSET because joining chooses a room and not a mode.
    return Release(GameplayModeType::UNSET, room, false);
}

// The common end of every start. It returns false without touching the request when a start is not
// possible or the name is refused; true means the release is done or waits for the rename's
// answer.
bool LobbyScreenStandIn::Release(GameplayModeType mode, const std::string& privateRoom,
                                 bool create) {
    if (!CanStart()) return false;
    std::string name = TypedName();
    auto* request = machine().services().Get<MatchRequest>();
    auto* account = ServerNetworkManager::Instance(machine());
    // A friend room is named after its creator, so creating one needs a name friends can type.
    std::string known = name.empty() && account ? account->Account().NickNameWithoutTail() : name;
    // A typed name is always checked. With an empty field, public play and joining skip the check,
    // while creating a room checks the account's name instead.
    if ((!name.empty() || create) && !ValidName(known)) {
        SetStatus("UI.Message.nickname_limit");
        return false;
    }
    request->mode = mode;
    request->privateRoom = privateRoom;
    request->create = create;
    if (!name.empty()) request->nickname = name;
    // Set before the rename is sent: its answer may come later, and until then the hold is still
    // on, so this flag alone blocks a second press.
    started_ = true;
    RefreshButtons();
    SetStatus("UI.Lobby.Starting");

    // The friend room is named with the full nickname, known only once the name is set.
    Machine* m = &machine();
    Ref<LobbyScreenStandIn> self(this);
    // Captures the machine and a Ref and looks the request up again when it runs. If the screen is
    // gone by then, the match is still released and only the status update is skipped.
    auto release = [m, self, create] {
        auto* r = m->services().Get<MatchRequest>();
        if (!r) return;
        if (create) {
            auto* a = ServerNetworkManager::Instance(*m);
            r->privateRoom = a ? a->Account().nickName : std::string();
            if (self) self->SetStatus("UI.Lobby.RoomCreated", r->privateRoom);
        }
        // Cleared last, because whoever waits on the hold reads the room name as soon as it drops.
        r->hold = false;
    };
    // The rename is sent only when the typed name differs from the current one; otherwise the
    // request is released at once.
    if (account && !name.empty() && name != account->Account().NickNameWithoutTail()) {
        // A failed rename keeps the old name; the match starts all the same.
        account->SetPlayerName(name, release, release);
    } else {
        release();
    }
    return true;
}

void LobbyScreenStandIn::SetStatus(std::string key, std::string arg) {
    // Kept even when the layout has no status text, since Update decides by this key. It is copied
    // here because the key is moved into the widget below.
    statusKey_ = key;
    if (auto* status = Widget<ui::Text>("Status")) {
        status->SetLocalisationKey(std::move(key));
        status->SetFormatArgs(arg.empty() ? std::vector<FormatArg>{}
                                          : std::vector<FormatArg>{FormatArg(std::move(arg))});
    }
}

// Called from Start and then from every Update until the rows are shown. While the result or a
// widget is missing, the panel is hidden and the next frame tries again.
void LobbyScreenStandIn::ShowResult() {
    auto* info = PlayerInfoManager::Instance(machine());
    GameObject* panel = ui::UiSystem::FindObject(gameObject(), "Result");
    auto* rows = Widget<ui::ScrollList>("Result/Rows");
    if (!info || !info->lastBattleResult || !panel || !rows) {
        if (panel && !resultShown_) panel->SetActive(false);
        return;
    }
    // The report clears the pending rows once the backend has them, so they are copied now.
    resultRows_ = *info->lastBattleResult;
    // Stops Update from calling again, so the rows are built once per screen.
    resultShown_ = true;
    panel->SetActive(true);
    // Clears whatever the list held, so that it contains only the rows built below.
    for (Transform* child : rows->transform().children()) machine().Destroy(child->gameObject());
    for (size_t i = 0; i < resultRows_.size(); ++i) {
        const BattleResult& row = resultRows_[i];
        GameObject& o = machine().CreateObject("Row" + std::to_string(i));
        o.transform().SetParent(&rows->transform(), false);
        auto& text = o.AddComponent<ui::Text>();
        text.SetLayout({0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {-16, 30});
        text.fontSize = 20;
        text.alignment = ui::TextAlignment::MiddleLeft;
        text.bold = row.isMine;
        text.color = row.isMine ? Color{1.0f, 0.85f, 0.3f, 1} : Color::White();
        text.SetLocalisationKey("UI.Lobby.ResultRow");
        // Places count from 1, so the row at index 0 is shown as 1.
        text.SetFormatArgs({static_cast<int>(i) + 1, row.playerName});
        // Kills / deaths and the score, right-aligned on the same row: numbers only.
        GameObject& stats = machine().CreateObject("Stats");
        // Parented to the row and stretched over it, so the numbers move with the row and share
        // its line with the name.
        stats.transform().SetParent(&o.transform(), false);
        auto& numbers = stats.AddComponent<ui::Text>();
        numbers.SetLayout({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        numbers.fontSize = 20;
        numbers.alignment = ui::TextAlignment::MiddleRight;
        numbers.color = text.color;
        numbers.text = std::to_string(row.kills) + " / " + std::to_string(row.deaths) + "   " +
                       std::to_string(row.score);
    }
}

}  // namespace quillet
