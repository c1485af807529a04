#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Ref.h"
#include "game/match/MatchTypes.h"

namespace quillet {

class Machine;
class OutgameController;

/// Watches one simulated client from the outside, after each frame, and keeps what the summary
/// reports of its current match: phases, kill feed, standings, team scores, result rows.
class MachineObserver {
public:
    explicit MachineObserver(Machine& machine) : machine_(machine) {}

    /// Reads the machine after a frame.
    void Observe();

    int matchesFinished() const { return matchesFinished_; }
    /// Seconds of fight this machine has seen in its current match (0 before the fight).
    double fightSeconds() const;
    /// The simulator cut this machine's link now.
    void Dropped();
    bool inRoom() const { return inRoom_; }
    bool wasInRoom() const { return everInRoom_; }
    /// Back in the lobby after the last match, and the lobby's report of it answered.
    bool settled() const;
    /// The summary object of the last match (or the current one, when none has finished).
    nlohmann::json Summary() const;

private:
    /// One line of the standings, as the summary writes it.
    struct StandingRow {
        std::string name;
        int member = 0;
        int character = 0;
        int team = 0;
        int score = 0;
        int kills = 0;
        int deaths = 0;
        int assists = 0;
        int beads = 0;
        bool operator==(const StandingRow&) const = default;
    };
    /// Standings kept as rows and as their JSON, which is written again only when a row changed
    /// (they are read every frame, and seldom change).
    struct KeptStandings {
        std::vector<StandingRow> rows;
        nlohmann::json json = nlohmann::json::array();
        void Take(std::vector<StandingRow> now);
        void Clear() { Take({}); }
    };
    std::vector<StandingRow> StandingRows() const;
    static nlohmann::json StandingsJson(const std::vector<StandingRow>& rows);
    nlohmann::json Standings() const { return StandingsJson(StandingRows()); }
    /// The result rows the match left for the lobby to report (empty: none).
    nlohmann::json SavedResult() const;
    nlohmann::json MatchSummary() const;
    void StartMatch();
    /// What away members' characters go through here, and what this machine's bots aim at.
    void WatchAwayMembers();

    Machine& machine_;
    bool inRoom_ = false;
    bool everInRoom_ = false;
    int matchesFinished_ = 0;
    // The match being watched.
    int memberId_ = 0;
    std::string room_;
    std::string nickname_;
    bool wasMaster_ = false;
    std::vector<std::string> phases_;
    TimerModeType lastPhase_ = TimerModeType::NONE;
    double endingSince_ = 0;  // the machine's clock when the ending phase began
    size_t killFeedLines_ = 0;
    KeptStandings standings_;
    KeptStandings finalStandings_;
    nlohmann::json teamScores_ = nlohmann::json::array({0, 0});
    nlohmann::json result_ = nlohmann::json::array();
    bool returnedToLobby_ = false;
    /// The player quit through the io death menu.
    bool leftEarly_ = false;
    /// Coins the lobby's report of this match gave (-1: not yet).
    int rewardCoins_ = -1;
    double returnedAt_ = 0;
    static constexpr double kReportWait = 10.0;
    nlohmann::json last_;
    /// The match reports seen, one per lobby visit that made one.
    nlohmann::json reports_ = nlohmann::json::array();
    Ref<OutgameController> reportedBy_;
    double fightStartedAt_ = -1;  // the machine's clock when the fight began
    int drops_ = 0;
    int rejoined_ = 0;
    bool wasRejoining_ = false;
    nlohmann::json standingsAtDrop_ = nlohmann::json::array();
    /// Frames in which a bot of this machine had an away member's character as its target.
    int awayTargetedFrames_ = 0;
    /// Changes of an away member's characters' HP, deaths or state seen here while it was away.
    int awayCharacterChanges_ = 0;
    struct AwaySeen {
        int member = 0;
        int character = 0;
        int hp = 0;
        int deaths = 0;
        int state = 0;
    };
    std::vector<AwaySeen> awaySeen_;
};

}  // namespace quillet
