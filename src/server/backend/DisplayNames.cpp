#include "server/backend/DisplayNames.h"

#include "services/backend/wire/BackendFields.h"

namespace quillet::backendd {

bool DisplayNames::IsValid(std::string_view name) {
    const size_t length = backend::Utf16Length(name);
    if (length < 3 || length > 25) return false;
    bool visible = false;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) return false;
        // C1 controls (U+0080..U+009F) are encoded C2 80..C2 9F.
        if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) < 0xA0)
            return false;
        if (c != ' ') visible = true;
    }
    return visible;
}

}  // namespace quillet::backendd
