#pragma once

#include <cstdint>

namespace quillet {

/// The games-service achievements the game completes.
enum class AchievemenType : int32_t {
    LOG_IN = 0,
    RESULT_1 = 1,
    RESULT_2 = 2,
    RESULT_3 = 3,
    BOX_OPEN = 4
};

}  // namespace quillet
