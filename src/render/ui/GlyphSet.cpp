/*
 * Collects code points in an ordered set and hands them out as the range list a font atlas reads.
 * Text arrives directly or from JSON files, whose strings all end up in AddText. The set only
 * grows, and its ascending order is what lets Ranges find runs in a single pass.
 */
#include "render/ui/GlyphSet.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/TextFormat.h"

namespace quillet::render {

namespace {
// Walks nested values by recursion. Iterating an object yields its values, so keys add no
// characters; numbers, booleans and null are passed over.
void AddStrings(GlyphSet& set, const nlohmann::json& j) {
    if (j.is_string()) {
        set.AddText(j.get_ref<const std::string&>());
    } else if (j.is_structured()) {
        for (const auto& v : j) AddStrings(set, v);
    }
}
}  // namespace

GlyphSet::GlyphSet() {
    // Skips the control characters 0x7F to 0x9F.
    for (char32_t c = 0x20; c <= 0xFF; ++c)
        if (c < 0x7F || c >= 0xA0) chars_.insert(c);
    chars_.insert(0xFFFD);  // what malformed text shows
}

void GlyphSet::AddText(std::string_view utf8) {
    std::u16string units = ToUtf16(utf8);
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size()) {
            char32_t low = units[i + 1];
            if (low >= 0xDC00 && low < 0xE000) {
                // Joins a surrogate pair: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
                // 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c >= 0x20) chars_.insert(c);
    }
}

bool GlyphSet::AddJsonFile(const std::filesystem::path& file, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error) *error = file.string() + ": cannot be read";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    // The false turns exceptions off, so bad JSON comes back as a discarded value.
    auto j = nlohmann::json::parse(text.str(), nullptr, false);
    if (j.is_discarded()) {
        if (error) *error = file.string() + ": not JSON";
        return false;
    }
    AddStrings(*this, j);
    return true;
}

int GlyphSet::AddJsonFolder(const std::filesystem::path& folder, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return 0;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".json") continue;
        // A file that fails does not stop the scan; `error` keeps the last failure.
        if (AddJsonFile(entry.path(), error)) ++count;
    }
    return count;
}

std::vector<char32_t> GlyphSet::Beyond(char32_t limit) const {
    return {chars_.upper_bound(limit), chars_.end()};
}

// The characters 0x41, 0x42, 0x43 and 0x61 give 0x41, 0x43, 0x61, 0x61, 0. The casts need
// maxCodePoint to be at most 0xFFFF.
std::vector<uint16_t> GlyphSet::Ranges(char32_t minCodePoint, char32_t maxCodePoint) const {
    std::vector<uint16_t> out;
    char32_t first = 0, last = 0;
    bool open = false;
    for (char32_t c : chars_) {
        if (c < minCodePoint || c > maxCodePoint) continue;
        if (open && c == last + 1) {
            last = c;
            continue;
        }
        if (open) {
            out.push_back(static_cast<uint16_t>(first));
            out.push_back(static_cast<uint16_t>(last));
        }
        first = last = c;
        open = true;
    }
    // The last run has no later character to close it.
    if (open) {
        out.push_back(static_cast<uint16_t>(first));
        out.push_back(static_cast<uint16_t>(last));
    }
    out.push_back(0);
    return out;
}

}  // namespace quillet::render
