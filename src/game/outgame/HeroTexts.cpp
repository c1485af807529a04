/*
 * Builds the lobby's hero strings from HeroModel fields: localisation keys are a fixed prefix plus
 * the field's text, and picture names come from the skin id. Everything is static and keeps no
 * state.
 */
#include "game/outgame/HeroTexts.h"

#include <array>
#include <cstdio>

#include "engine/Localisation.h"

namespace quillet {

std::string HeroTexts::Name(Localisation& table, const HeroModel& hero) {
    return table.Get("Hero." + hero.heroID);
}

std::string HeroTexts::BonusLines(Localisation& table, const HeroModel& hero) {
    std::string out;
    for (const auto& [name, value] : hero.bonusList)
        out += kBullet + table.Format("Bonus." + name, {value}) + "\n";
    return out;
}

int HeroTexts::RankIndex(const std::string& rank) {
    static constexpr std::array<const char*, 4> kRanks{"hero_normal", "hero_rare", "hero_heroic",
                                                       "hero_legendary"};
    // The position in kRanks is the result, so reordering the array changes the index callers get
    // for a rank.
    for (size_t i = 0; i < kRanks.size(); ++i)
        if (rank == kRanks[i]) return static_cast<int>(i);
    return -1;
}

std::string HeroTexts::SkinName(int skinId) {
    char buffer[32];
    // %03d pads but does not cut: 7 gives "skin_007_01", 1234 gives "skin_1234_01".
    std::snprintf(buffer, sizeof buffer, "skin_%03d_01", skinId);
    return buffer;
}

std::string HeroTexts::Rank(Localisation& table, const HeroModel& hero) {
    return table.Get("Hero.Rank." + hero.rank);
}

std::string HeroTexts::Thumbnail(int skinId) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "Thumbs/thumb_%03d_01", skinId);
    return buffer;
}

}  // namespace quillet
