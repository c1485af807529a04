#pragma once

#include <string>
#include <string_view>

#include "game/match/MatchTypes.h"

namespace quillet {

/// The texts and values the in-match HUD writes, as pure functions of what it reads.
struct HudFormat {
    /// Whole minutes and the remaining seconds, "{0:D2}:{1:D2}" (75 -> "01:15"); below 0 reads 0.
    static std::string TimeText(int seconds);
    /// "∞/∞" for unlimited ammunition (maximum -1), else "ammo/max".
    static std::string AmmoText(int ammo, int maxAmmo);
    /// Thousands-grouped score followed by "Pt" (12345 -> "12,345Pt").
    static std::string PointsText(int score);
    /// During the fight, the last-seconds banner shows at 30, 3, 2 and 1 seconds left.
    static bool ShowsSecondsLeftBanner(TimerModeType phase, int secondsLeft);
    /// The localisation key of a phase's caption; empty for NONE (the caption stays).
    static std::string_view PhaseCaptionKey(TimerModeType phase);

    /// Which game id a room with or without a name shows in a phase.
    enum class GameId { None, Large, Small };
    static GameId GameIdFor(bool hasRoomName, TimerModeType phase);

    /// The io level bar: the fill (0..1) and its text.
    struct BeadProgress {
        float fill = 0.0f;
        std::string text;
    };
    /// At the last level (previous goal == next goal) the bar is full and reads "Max".
    static BeadProgress BeadProgressOf(int beads, int previousGoal, int nextGoal);

    /// The width a line of text takes at a font size, estimated from its characters: wide
    /// (CJK, Hangul, full-width forms) ones an em, the others 0.55 em, bold 5 % more. UTF-8.
    static float EstimatedWidth(std::string_view text, float fontSize, bool bold = false);
    /// The text cut to fit a width, with "…" where it was cut; unchanged when it fits.
    static std::string Elide(std::string_view text, float fontSize, float width, bool bold = false);

    /// The background colour index of a skill code: 0 "Sta...", 1 "PDW...", 2 "Eff...", else -1.
    static int SkillCategory(std::string_view skillCode);
};

}  // namespace quillet
