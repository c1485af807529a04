#pragma once

#include <string>

#include "game/backend/HeroModel.h"

namespace quillet {

class Localisation;

/// What the lobby writes about a hero, shared by the lobby's hero panel and the hero cards.
class HeroTexts {
public:
    /// The bullet in front of each bonus line.
    static constexpr const char* kBullet = "\xE2\x97\x8E ";

    /// "Hero." + id, localised.
    static std::string Name(Localisation& table, const HeroModel& hero);
    /// One line per bonus: the bullet and the localised "Bonus." + name formatted with the
    /// value, each ended by a line break; empty for a hero without bonuses.
    static std::string BonusLines(Localisation& table, const HeroModel& hero);
    /// 0..3 for "hero_normal", "hero_rare", "hero_heroic", "hero_legendary"; -1 for another.
    static int RankIndex(const std::string& rank);
    /// "skin_" + the skin id in three digits + "_01".
    static std::string SkinName(int skinId);
    /// "Hero.Rank." + rank, localised.
    static std::string Rank(Localisation& table, const HeroModel& hero);
    /// The picture of a skin: "Thumbs/thumb_" + the skin id in three digits + "_01".
    static std::string Thumbnail(int skinId);
};

}  // namespace quillet
