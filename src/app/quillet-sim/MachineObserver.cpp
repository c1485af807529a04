/*
 * Follows a running machine's matches and condenses them into JSON. Observe() is the driver: it
 * compares whether the machine is in a room now with what the previous call found, so entering
 * resets the match fields through StartMatch(), staying keeps them up to date, and leaving freezes
 * them into last_. Later calls add the return to the lobby and the reward to that frozen copy.
 * settled() and Summary() only read what Observe() has gathered, so they are as fresh as its
 * latest call.
 */
#include "MachineObserver.h"

#include "engine/Machine.h"
#include "game/character/CharacterAI.h"
#include "game/character/CharacterBeadBasket.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterName.h"
#include "game/character/CharacterScore.h"
#include "game/character/CharacterState.h"
#include "game/flow/PlayerInfoManager.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/hud/KillFeed.h"
#include "game/hud/UIViewPauseMenu.h"
#include "game/match/BattleResultJson.h"
#include "game/match/CharacterTeam.h"
#include "game/match/ScoreBoardController.h"
#include "game/match/TeamController.h"
#include "game/match/TimeController.h"
#include "game/outgame/MatchRequestPlayer.h"
#include "game/outgame/OutgameController.h"

namespace quillet {

namespace {
// Seconds after the ending phase is first seen during which standings_ is still replaced; from
// then on it stays fixed, while finalStandings_ follows the scores until the room is left.
constexpr double kSettleSeconds = 2.0;
}

// Resets what belongs to a single match. matchesFinished_, reports_ and last_ are left alone
// because they span matches. It uses the room service unchecked, so it may run only once Observe()
// has found the machine in a room.
void MachineObserver::StartMatch() {
    RoomService* r = machine_.services().Get<RoomService>();
    memberId_ = r->localMember().id();
    room_ = r->roomName();
    nickname_ = r->nickname();
    wasMaster_ = false;
    phases_.clear();
    lastPhase_ = TimerModeType::NONE;
    killFeedLines_ = 0;
    standings_.Clear();
    finalStandings_.Clear();
    teamScores_ = nlohmann::json::array({0, 0});
    result_ = nlohmann::json::array();
    returnedToLobby_ = false;
    leftEarly_ = false;
    // -1 means no reward known yet; 0 is a real reward, so the tests elsewhere look at the sign.
    rewardCoins_ = -1;
    fightStartedAt_ = -1;
    drops_ = 0;
    rejoined_ = 0;
    wasRejoining_ = false;
    standingsAtDrop_ = nlohmann::json::array();
    awayTargetedFrames_ = 0;
    awayCharacterChanges_ = 0;
    awaySeen_.clear();
}

// Runs on the unscaled clock from the first FIGHTING phase seen and goes on through the ending,
// until Observe() finds the room left.
double MachineObserver::fightSeconds() const {
    return inRoom_ && fightStartedAt_ >= 0 ? machine_.clock().unscaledTime() - fightStartedAt_
                                           : 0.0;
}

// A second drop in the same match overwrites the standings kept from the first, while the count
// goes on.
void MachineObserver::Dropped() {
    ++drops_;
    standingsAtDrop_ = Standings();
}

// Needs one call per observed frame, since changes are found by comparing with the list the
// previous call left. Targeting is counted per own AI: two of them aiming at away characters in
// one frame add 2.
void MachineObserver::WatchAwayMembers() {
    std::vector<AwaySeen> now;
    for (CharacterState* c : machine_.scenes().FindObjectsOfType<CharacterState>()) {
        if (auto* ai = c->GetComponent<CharacterAI>(); ai && c->isMine()) {
            GameObject* held = ai->currentTarget.get();
            CharacterState* target = held ? held->GetComponent<CharacterState>() : nullptr;
            if (target && target->IsAway()) ++awayTargetedFrames_;
        }
        if (!c->IsAway() || c->OwnerPlayer().isLocal()) continue;
        auto* score = c->GetComponent<CharacterScore>();
        auto* health = c->GetComponent<CharacterHealth>();
        AwaySeen seen{c->OwnerPlayer().id(), c->characterID, health ? health->Hp() : 0,
                      score ? score->DieCount() : 0, static_cast<int>(c->CurrentState())};
        // A character seen away for the first time has no earlier entry, so it only sets the
        // baseline. If its hp then goes from 100 to 80 and its state changes in the same frame,
        // that counts once.
        for (const AwaySeen& before : awaySeen_) {
            if (before.member == seen.member && before.character == seen.character &&
                (before.hp != seen.hp || before.deaths != seen.deaths ||
                 before.state != seen.state))
                ++awayCharacterChanges_;
        }
        now.push_back(seen);
    }
    // Replacing the whole list forgets characters that are no longer away, so a later absence
    // starts from a fresh baseline.
    awaySeen_ = std::move(now);
}

// Gives an empty array when there is no saved result, which settled() reads as no report to wait
// for.
nlohmann::json MachineObserver::SavedResult() const {
    auto* info = PlayerInfoManager::Instance(machine_);
    if (!info || !info->lastBattleResult) return nlohmann::json::array();
    return BattleResultsJson(*info->lastBattleResult);
}

// Keeps the order of the score list. Without a network manager the rumble list is used, and a
// missing component leaves 0, or the object's own name, in its columns.
std::vector<MachineObserver::StandingRow> MachineObserver::StandingRows() const {
    auto* net = RealtimeNetworkManager::Instance(machine_);
    bool io = net && net->GameplayMode() == GameplayModeType::F4A_IO;
    auto list = io ? ScoreBoardController::GetCurrentScoreListForIO(machine_)
                   : ScoreBoardController::GetCurrentScoreListForRumble(machine_);
    std::vector<StandingRow> rows;
    rows.reserve(list.size());
    for (CharacterScore* s : list) {
        GameObject& c = s->gameObject();
        auto* state = c.GetComponent<CharacterState>();
        auto* name = c.GetComponent<CharacterName>();
        auto* team = c.GetComponent<CharacterTeam>();
        StandingRow& row = rows.emplace_back();
        row.name = name ? name->NickName() : c.name();
        row.member = state ? state->OwnerPlayer().id() : 0;
        row.character = state ? state->characterID : 0;
        row.team = team ? static_cast<int>(team->Team()) : 0;
        row.score = s->Score();
        row.kills = s->KillCount();
        row.deaths = s->DieCount();
        row.assists = s->AssistCount();
        row.beads = s->BeadCount();
    }
    return rows;
}

nlohmann::json MachineObserver::StandingsJson(const std::vector<StandingRow>& rows) {
    nlohmann::json out = nlohmann::json::array();
    for (const StandingRow& r : rows)
        out.push_back({{"name", r.name},
                       {"member_id", r.member},
                       {"character_id", r.character},
                       {"team", r.team},
                       {"score", r.score},
                       {"kills", r.kills},
                       {"deaths", r.deaths},
                       {"assists", r.assists},
                       {"beads", r.beads}});
    return out;
}

// Builds the JSON only when a row has changed, so it is cheap to call every frame.
void MachineObserver::KeptStandings::Take(std::vector<StandingRow> now) {
    if (now == rows) return;
    rows = std::move(now);
    json = StandingsJson(rows);
}

// inRoom_ keeps the previous call's answer until near the end; the checks for entering, quitting
// early and leaving depend on that order.
void MachineObserver::Observe() {
    RoomService* r = machine_.services().Get<RoomService>();
    bool inRoomNow = r && r->inRoom() && TimeController::Instance(machine_);
    if (inRoomNow && !inRoom_) StartMatch();
    if (inRoomNow) {
        everInRoom_ = true;
        wasMaster_ = wasMaster_ || r->isMasterClient();
        TimerModeType phase = TimeController::Instance(machine_)->timerMode;
        if (phase == TimerModeType::FIGHTING && fightStartedAt_ < 0)
            fightStartedAt_ = machine_.clock().unscaledTime();
        // Back from a cut: the same room, the place taken back.
        if (wasRejoining_ && !r->rejoining()) ++rejoined_;
        wasRejoining_ = r->rejoining();
        WatchAwayMembers();
        // Records changes only. NONE is not listed but does update lastPhase_, so FIGHTING, NONE,
        // FIGHTING leaves two entries.
        if (phase != lastPhase_) {
            lastPhase_ = phase;
            if (phase != TimerModeType::NONE) phases_.emplace_back(TimerModeName(phase));
            if (phase == TimerModeType::ENDING) {
                endingSince_ = machine_.clock().unscaledTime();
                standings_.Take(StandingRows());
                result_ = SavedResult();
            }
        }
        // The standings of the ending go on taking in what was still on its way when the fight
        // stopped, for as long as a slow link may hold it.
        if (phase == TimerModeType::ENDING &&
            machine_.clock().unscaledTime() - endingSince_ < kSettleSeconds)
            standings_.Take(StandingRows());
        // Keeps the longest feed seen: 3 lines followed by 1 still gives 3.
        if (auto* feed = machine_.Instance<KillFeed>())
            killFeedLines_ = std::max(killFeedLines_, feed->lines.size());
        finalStandings_.Take(StandingRows());
        if (auto* tc = TeamController::Instance(machine_))
            teamScores_ = {tc->Team1Score(), tc->Team2Score()};
    }
    // The death menu stays with the match scene for a moment after it has left the room.
    if (auto* menu = machine_.scenes().FindObjectOfType<UIViewPauseMenu>();
        menu && menu->quitting() && (inRoom_ || inRoomNow))
        leftEarly_ = true;
    if (inRoom_ && !inRoomNow) {
        // Left the room: the match is over for this machine; it returns once the lobby signs in.
        // What it left behind for the lobby to report is the result.
        ++matchesFinished_;
        // Read again on leaving, and before the summary is built, because MatchSummary() copies
        // result_.
        result_ = SavedResult();
        // From here last_ is a copy: whatever is learned later must be written into it as well as
        // into the member.
        last_ = MatchSummary();
    }
    inRoom_ = inRoomNow;
    if (!inRoom_ && matchesFinished_ > 0 && !returnedToLobby_) {
        auto* lobby = machine_.scenes().FindObjectOfType<MatchRequestPlayer>();
        if (machine_.scenes().activeSceneName() == "Outgame" && lobby && lobby->lobbyReady) {
            returnedToLobby_ = true;
            // Taken from time(), the same clock settled() subtracts it from, not the unscaled one
            // used for the fight.
            returnedAt_ = machine_.clock().time();
            last_["returned_to_lobby"] = true;
        }
    }
    // The lobby reports the result and shows what it gave; each lobby visit reports once.
    if (auto* lobby = machine_.scenes().FindObjectOfType<OutgameController>();
        lobby && lobby->lastReport() && lobby != reportedBy_.get()) {
        // Remembering the controller makes its report count once, though this code runs on every
        // call.
        reportedBy_ = Ref<OutgameController>(lobby);
        const auto& r = *lobby->lastReport();
        reports_.push_back({{"coins_before", r.coinsBefore},
                            {"coins_after", r.coinsAfter},
                            {"reward_coin", r.rewardCoin}});
        // Only the first report after a finished match sets its reward; one seen before any match
        // goes into reports_ alone.
        if (!inRoom_ && matchesFinished_ > 0 && rewardCoins_ < 0) {
            rewardCoins_ = r.rewardCoin;
            last_["reward_coins"] = rewardCoins_;
        }
    }
}

// False until the lobby is reached. After that a known reward, even 0, or an empty result settles
// it at once; otherwise kReportWait must pass.
bool MachineObserver::settled() const {
    if (!returnedToLobby_) return false;
    // A match that left a result is settled once the lobby's report has answered (or clearly
    // will not).
    bool reported = rewardCoins_ >= 0 || result_.empty();
    return reported || machine_.clock().time() - returnedAt_ > kReportWait;
}

// In a room this is the live state; outside it is the frozen last match, or the current fields if
// none has finished.
nlohmann::json MachineObserver::Summary() const {
    nlohmann::json j = !inRoom_ && !last_.is_null() ? last_ : MatchSummary();
    // The economy as the match reports moved it: the latest report, and every one so far.
    const nlohmann::json latest = reports_.empty() ? nlohmann::json::object() : reports_.back();
    // With no reports yet these three read 0. reward_coin comes from the latest report, whereas
    // reward_coins belongs to the match and stays -1 until known.
    j["coins_before"] = latest.value("coins_before", 0);
    j["coins_after"] = latest.value("coins_after", 0);
    j["reward_coin"] = latest.value("reward_coin", 0);
    j["reports"] = reports_;
    return j;
}

nlohmann::json MachineObserver::MatchSummary() const {
    return {{"member_id", memberId_},
            {"room", room_},
            {"nickname", nickname_},
            {"was_master", wasMaster_},
            {"phases", phases_},
            {"returned_to_lobby", returnedToLobby_},
            {"left_early", leftEarly_},
            {"reward_coins", rewardCoins_},
            {"kill_feed_lines", killFeedLines_},
            {"standings", standings_.json},
            {"final_standings", finalStandings_.json},
            {"team_scores", teamScores_},
            {"result", result_},
            {"drops", drops_},
            {"rejoined", rejoined_},
            {"standings_at_drop", standingsAtDrop_},
            {"away_targeted_frames", awayTargetedFrames_},
            {"away_character_changes", awayCharacterChanges_}};
}

}  // namespace quillet
