#include "game/hud/HudFormat.h"

#include <algorithm>

#include "engine/TextFormat.h"

namespace quillet {

std::string HudFormat::TimeText(int seconds) {
    seconds = std::max(seconds, 0);
    return FormatText("{0:D2}:{1:D2}", {seconds / 60, seconds % 60}).text;
}

std::string HudFormat::AmmoText(int ammo, int maxAmmo) {
    if (maxAmmo == -1) return "∞/∞";
    return std::to_string(ammo) + "/" + std::to_string(maxAmmo);
}

std::string HudFormat::PointsText(int score) {
    return FormatValue(score, "#,###0.#").text + "Pt";
}

bool HudFormat::ShowsSecondsLeftBanner(TimerModeType phase, int secondsLeft) {
    return phase == TimerModeType::FIGHTING &&
           (secondsLeft == 30 || (secondsLeft >= 1 && secondsLeft <= 3));
}

std::string_view HudFormat::PhaseCaptionKey(TimerModeType phase) {
    switch (phase) {
        case TimerModeType::WAITING_OTHERS:
            return "UI.Ingame.timer_waiting";
        case TimerModeType::READY_FOR_FIGHT:
            return "UI.Ingame.timer_ready";
        case TimerModeType::FIGHTING:
            return "UI.Ingame.timer_playing";
        case TimerModeType::ENDING:
            return "UI.Ingame.timer_ending";
        case TimerModeType::NONE:
            break;
    }
    return {};
}

HudFormat::GameId HudFormat::GameIdFor(bool hasRoomName, TimerModeType phase) {
    if (!hasRoomName) return GameId::None;
    switch (phase) {
        case TimerModeType::WAITING_OTHERS:
        case TimerModeType::READY_FOR_FIGHT:
            return GameId::Large;
        case TimerModeType::FIGHTING:
            return GameId::Small;
        default:
            return GameId::None;
    }
}

HudFormat::BeadProgress HudFormat::BeadProgressOf(int beads, int previousGoal, int nextGoal) {
    // A goal table that runs backwards is read as the last level rather than divided by.
    if (nextGoal <= previousGoal) return {1.0f, "Max"};
    int into = beads - previousGoal, span = nextGoal - previousGoal;
    float fill = std::clamp(static_cast<float>(into) / static_cast<float>(span), 0.0f, 1.0f);
    return {fill, std::to_string(into) + "/" + std::to_string(span)};
}

int HudFormat::SkillCategory(std::string_view code) {
    if (code.starts_with("Sta")) return 0;
    if (code.starts_with("PDW")) return 1;
    if (code.starts_with("Eff")) return 2;
    return -1;
}

}  // namespace quillet
