#include "engine/ui/Image.h"

#include <array>
#include <string_view>

namespace quillet::ui {

bool Image::KnownSprite(const std::string& name) {
    static constexpr std::array<std::string_view, 38> kNames = {"",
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
                                                                "spinner"};
    for (auto n : kNames)
        if (n == name) return true;
    return false;
}

}  // namespace quillet::ui
