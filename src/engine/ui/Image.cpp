/*
 * Holds the list of sprite names and answers whether a name is in it. KnownSprite searches the
 * same array that KnownSprites hands out, so a name added there is accepted by both.
 */
#include "engine/ui/Image.h"

#include <array>
#include <string_view>

namespace quillet::ui {

// The span refers to an array with static storage whose entries view string literals, so callers
// may keep the span or its names for the whole run of the program.
std::span<const std::string_view> Image::KnownSprites() {
    // The size is written out and has to change along with the names. Too many names for it do not
    // compile, but too few do: the remaining entries become empty views, and callers that walk the
    // span would meet them as extra names.
    static constexpr std::array<std::string_view, 52> kNames = {"",
                                                                "rounded",
                                                                "circle",
                                                                "ring",
                                                                "arrow_left",
                                                                "arrow_right",
                                                                "arrow_up",
                                                                "arrow_down",
                                                                "cross",
                                                                "check",
                                                                "plus",
                                                                "minus",
                                                                "pause",
                                                                "play",
                                                                "star",
                                                                "heart",
                                                                "menu",
                                                                "coin",
                                                                "gem",
                                                                "shield",
                                                                "skull",
                                                                "face_happy",
                                                                "face_angry",
                                                                "face_sad",
                                                                "face_surprised",
                                                                "crosshair",
                                                                "assist",
                                                                "burst",
                                                                "fall",
                                                                "mine",
                                                                "turret",
                                                                "crown",
                                                                "trophy",
                                                                "medal",
                                                                "video",
                                                                "exit",
                                                                "joystick",
                                                                "spinner",
                                                                "drop",
                                                                "shot_double",
                                                                "shot_triple",
                                                                "eye",
                                                                "heart_half",
                                                                "heart_plus",
                                                                "heart_up",
                                                                "orbit",
                                                                "blade",
                                                                "grenade",
                                                                "bolt",
                                                                "missile",
                                                                "mech",
                                                                "speed"};
    return kNames;
}

// Compares whole names exactly, case included: "arrow_left" is found, while "Arrow_Left" and
// "arrow" are not. The answer does not limit what an Image's sprite field may hold; it only
// reports on the name passed in.
bool Image::KnownSprite(const std::string& name) {
    // A plain walk from the front, so an unknown name costs a comparison with each entry. The
    // order of the names does not affect the result.
    for (auto n : KnownSprites())
        if (n == name) return true;
    return false;
}

}  // namespace quillet::ui
