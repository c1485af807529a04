/*
 * Builds the HUD's texts and small display decisions from plain values, with no state kept between
 * calls. Width estimates run in a chain: text is decoded one UTF-8 code point at a time, each gets
 * a width from its class, and the sum is compared with the space available. Elide uses that same
 * estimate for the whole text, the ellipsis and each kept character, so its cuts agree with
 * EstimatedWidth.
 */
#include "game/hud/HudFormat.h"

#include <algorithm>
#include <cstdint>

#include "engine/TextFormat.h"

namespace quillet {

std::string HudFormat::TimeText(int seconds) {
    seconds = std::max(seconds, 0);
    // Minutes are not carried into hours: 3661 seconds reads "61:01".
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
    // Reached for NONE and for a value outside the enumeration; the empty view tells the caller
    // there is no caption to set.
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
    // The fill is clamped but the text is not. With goals 10 and 30, 15 beads give 0.25 and
    // "5/20", while 35 beads give a full bar and "25/20".
    return {fill, std::to_string(into) + "/" + std::to_string(span)};
}

namespace {

/// The next code point of UTF-8 text from `at` (advanced); a broken byte reads as itself.
uint32_t NextCodePoint(std::string_view s, size_t& at) {
    auto b = static_cast<unsigned char>(s[at]);
    // The lead byte tells how many continuation bytes follow. For C3 A9 one follows: C3 keeps its
    // low five bits, 3, and (3 << 6) | 0x29 gives U+00E9.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    uint32_t cp = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
    ++at;
    // The size check stops a sequence cut off at the end of the text from reading past it. As `at`
    // has already moved by one, callers looping on it always finish.
    for (int i = 0; i < extra && at < s.size(); ++i, ++at)
        cp = (cp << 6) | (static_cast<unsigned char>(s[at]) & 0x3F);
    return cp;
}

bool Wide(uint32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6);
}

float CharWidth(uint32_t cp, float fontSize, bool bold) {
    return fontSize * (Wide(cp) ? 1.0f : 0.55f) * (bold ? 1.05f : 1.0f);
}

}  // namespace

float HudFormat::EstimatedWidth(std::string_view text, float fontSize, bool bold) {
    float width = 0;
    for (size_t at = 0; at < text.size();)
        width += CharWidth(NextCodePoint(text, at), fontSize, bold);
    return width;
}

std::string HudFormat::Elide(std::string_view text, float fontSize, float width, bool bold) {
    if (EstimatedWidth(text, fontSize, bold) <= width) return std::string(text);
    static constexpr std::string_view kEllipsis = "\u2026";
    // The ellipsis's own width is set aside first. At size 10, "abcde" takes 27.5; in a width of
    // 20 the ellipsis takes 5.5 and leaves 14.5, so "ab" (11) stays, "c" (16.5) does not, and the
    // result is "ab…".
    float room = width - EstimatedWidth(kEllipsis, fontSize, bold);
    float used = 0;
    size_t at = 0, keep = 0;
    while (at < text.size()) {
        used += CharWidth(NextCodePoint(text, at), fontSize, bold);
        if (used > room) break;
        // Moves only after a whole character has fitted, so the cut never splits a multi-byte one.
        // If not even the first fits, `keep` stays 0 and the ellipsis stands alone.
        keep = at;
    }
    return std::string(text.substr(0, keep)) + std::string(kEllipsis);
}

// The match is case-sensitive and looks only at the start of the code.
int HudFormat::SkillCategory(std::string_view code) {
    if (code.starts_with("Sta")) return 0;
    if (code.starts_with("PDW")) return 1;
    if (code.starts_with("Eff")) return 2;
    return -1;
}

}  // namespace quillet
