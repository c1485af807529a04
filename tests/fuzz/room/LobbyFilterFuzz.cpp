// Parses arbitrary text as a matchmaking filter. A filter that parses is matched against a room
// with a few properties; a refused one must say why. Nothing may crash or recurse without bound.
#include <cstdint>
#include <optional>
#include <string_view>

#include "services/room/wire/LobbyFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = quillet::room::LobbyFilter::Parse(text);
    if (!parsed.filter) {
        if (parsed.error.empty()) __builtin_trap();  // a refusal always names its reason
        return 0;
    }
    if (!parsed.error.empty()) __builtin_trap();
    if (text.size() > quillet::room::LobbyFilter::kMaxLength) __builtin_trap();
    // C0..C3 are set, anything else is missing; the answer itself is not checked here.
    const auto lookup = [](std::string_view name) -> std::optional<int32_t> {
        if (name.size() == 2 && name[0] == 'C' && name[1] >= '0' && name[1] <= '3')
            return name[1] == '3' ? INT32_MIN : (name[1] - '0') * 1000;
        return std::nullopt;
    };
    (void)parsed.filter->Matches(lookup);
    return 0;
}
