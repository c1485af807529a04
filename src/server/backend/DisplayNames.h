#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server/backend/SqlStore.h"

namespace quillet::backendd {

/// Display names: what a name may hold, and who holds it. A name is what the player typed, then
/// "#" and a four-digit tail that keeps equal names apart; the server makes the tail unique.
class DisplayNames {
public:
    static constexpr int kFirstTail = 1000;
    static constexpr int kLastTail = 9998;

    /// 3 to 25 UTF-16 units; no control characters and no bidirectional controls; the part
    /// before the tail neither starts nor ends with a space (of any kind, or an invisible
    /// character) and shows at least one visible character.
    static bool IsValid(std::string_view name);

    /// The part before a "#dddd" tail (1000 to 9998), or none when the name has no such tail.
    static std::optional<std::string_view> BaseOf(std::string_view name);

    /// Gives the player the name, or the same name with another free tail when someone else
    /// holds it. None when the name is taken and has no tail, or all its tails are taken.
    static std::optional<std::string> Claim(StoreTransaction& tx, const std::string& playerId,
                                            const std::string& name,
                                            const std::function<uint64_t()>& random);
};

}  // namespace quillet::backendd
