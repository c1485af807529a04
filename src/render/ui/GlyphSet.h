#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::render {

/// The characters a font atlas needs: ASCII and Latin-1 always, plus every character of the
/// texts the game shows. Baking only these keeps Korean and Chinese cheap (a few hundred glyphs
/// instead of tens of thousands, which a software renderer takes seconds to rasterise).
class GlyphSet {
public:
    GlyphSet();

    /// Adds the characters of a UTF-8 text (malformed bytes are skipped).
    void AddText(std::string_view utf8);
    /// Adds every text value of a JSON file (nested objects and lists included). False when the
    /// file cannot be read or parsed; what was read before stays.
    bool AddJsonFile(const std::filesystem::path& file, std::string* error = nullptr);
    /// Every *.json directly inside a folder; a missing folder adds nothing. Returns the number of
    /// files read.
    int AddJsonFolder(const std::filesystem::path& folder, std::string* error = nullptr);

    bool Contains(char32_t c) const { return chars_.count(c) != 0; }
    size_t size() const { return chars_.size(); }
    /// Characters beyond Latin-1 (the ones the CJK font supplies).
    std::vector<char32_t> Beyond(char32_t limit) const;
    /// Pairs of first/last code points, zero-terminated, as the font atlas takes them. Characters
    /// beyond `maxCodePoint` (what the atlas can hold) are left out.
    std::vector<uint16_t> Ranges(char32_t minCodePoint, char32_t maxCodePoint) const;

private:
    std::set<char32_t> chars_;
};

}  // namespace quillet::render
