/*
 * Checks display names and assigns them in the display_names table. IsValid judges the characters,
 * with BaseOf cutting off a numbered tail so that the blank rules apply to the part before it.
 * Claim does not call IsValid, so a name needs checking beforehand; it inserts a candidate, reads
 * back who holds it, and on a clash tries other tails of the same base.
 */
#include "server/backend/DisplayNames.h"

#include <set>
#include <vector>

#include <fmt/format.h>

#include "services/backend/wire/BackendFields.h"

namespace quillet::backendd {

namespace {

/// The code points of valid UTF-8 (the JSON reader refuses anything else).
std::vector<char32_t> CodePoints(std::string_view text) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many bytes follow. For E3 80 80 two follow: the lead leaves 3,
        // and two shifts by 6 bits make it 0x3000.
        const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t point = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
        for (int k = 1; k <= extra && i + k < text.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(point);
        i += 1 + extra;
    }
    return out;
}

bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

/// Marks that turn the direction of the text around it.
bool IsBidiControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

/// Spaces of every width and characters that draw nothing.
bool IsBlank(char32_t c) {
    // The range ends at 0x200D; 0x200E and 0x200F are direction marks, which IsValid refuses
    // anywhere in a name.
    return c == ' ' || c == 0x00A0 || c == 0x00AD || c == 0x034F || c == 0x115F || c == 0x1160 ||
           c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200D) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || (c >= 0x205F && c <= 0x2064) || c == 0x3000 ||
           c == 0x3164 || c == 0xFEFF || c == 0xFFA0 || (c >= 0xFE00 && c <= 0xFE0F);
}

}  // namespace

// The answer is a view into name and lasts no longer than its text. "Ann#1234" gives "Ann";
// "Ann#0999" and "Ann#9999" lie outside the tail range and give none, so they count as names
// without a tail.
std::optional<std::string_view> DisplayNames::BaseOf(std::string_view name) {
    if (name.size() < 5 || name[name.size() - 5] != '#') return std::nullopt;
    int tail = 0;
    for (char c : name.substr(name.size() - 4)) {
        if (c < '0' || c > '9') return std::nullopt;
        tail = tail * 10 + (c - '0');
    }
    if (tail < kFirstTail || tail > kLastTail) return std::nullopt;
    return name.substr(0, name.size() - 5);
}

bool DisplayNames::IsValid(std::string_view name) {
    const size_t length = backend::Utf16Length(name);
    if (length < 3 || length > 25) return false;
    for (char32_t c : CodePoints(name))
        if (IsControl(c) || IsBidiControl(c)) return false;
    const std::vector<char32_t> base = CodePoints(BaseOf(name).value_or(name));
    if (base.empty() || IsBlank(base.front()) || IsBlank(base.back())) return false;
    for (char32_t c : base)
        if (!IsBlank(c)) return true;
    return false;
}

std::optional<std::string> DisplayNames::Claim(StoreTransaction& tx, const std::string& playerId,
                                               const std::string& name,
                                               const std::function<uint64_t()>& random) {
    // Takes the name if nobody holds it; a holder who commits first wins, the loser sees it.
    auto take = [&](const std::string& candidate) {
        tx.Exec(
            "INSERT INTO display_names (name, player_id) VALUES (?, ?) ON CONFLICT (name) "
            "DO NOTHING",
            {candidate, playerId});
        // Reading the holder back makes the claim succeed also when the player already had this
        // name.
        auto holder =
            tx.QueryOne("SELECT player_id FROM display_names WHERE name = ?", {candidate});
        return holder && holder->Text(0) == playerId;
    };
    std::optional<std::string> chosen;
    if (take(name)) {
        chosen = name;
    } else if (auto base = BaseOf(name)) {
        // Every tail of this name that someone holds, then a free one at random.
        const std::string prefix = std::string(*base) + "#";
        std::set<int> taken;
        for (const auto& row :
             tx.Query("SELECT name FROM display_names WHERE name >= ? AND name <= ?",
                      {prefix + std::to_string(kFirstTail), prefix + std::to_string(kLastTail)})) {
            const std::string held = row.Text(0);
            // The bounds compare as text, so a longer name such as "Ann#10005" can fall between
            // them; the length and base test drops it.
            if (held.size() == prefix.size() + 4 && BaseOf(held) == *base)
                taken.insert(std::stoi(held.substr(prefix.size())));
        }
        const int free = kLastTail - kFirstTail + 1 - static_cast<int>(taken.size());
        for (int attempt = 0; free > 0 && attempt < 8 && !chosen; ++attempt) {
            int pick = static_cast<int>(random() % static_cast<uint64_t>(free));
            int tail = kFirstTail;
            // Counts pick down over the tails not in taken: with 1000 and 1002 held and a pick of
            // 1, it passes 1001 and stops at 1003.
            for (;; ++tail) {
                if (taken.count(tail)) continue;
                if (pick-- == 0) break;
            }
            const std::string candidate = prefix + fmt::format("{:04d}", tail);
            if (take(candidate))
                chosen = candidate;
            else
                taken.insert(tail);  // taken between the look and the claim
        }
    }
    if (!chosen) return std::nullopt;
    // The old name is given up only once the new one is held, so a refused claim leaves the player
    // with what they had.
    tx.Exec("DELETE FROM display_names WHERE player_id = ? AND name <> ?", {playerId, *chosen});
    return chosen;
}

}  // namespace quillet::backendd
