#pragma once

namespace quillet {

/// The arguments of a match report, as computed from the result rows at the end of the match.
struct GameReportArguments {
    int score = 0;
    int rank = 1;
    int playerCount = 0;
    int enemyElo = 1500;
    /// 1 for public matchmaking, -1 for a private or friend room.
    int mode = 1;

    bool operator==(const GameReportArguments&) const = default;
};

}  // namespace quillet
