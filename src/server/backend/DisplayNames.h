#pragma once

#include <string_view>

namespace quillet::backendd {

/// The rules a display name must meet.
class DisplayNames {
public:
    /// 3 to 25 UTF-16 units, no control characters, not only spaces.
    static bool IsValid(std::string_view name);
};

}  // namespace quillet::backendd
