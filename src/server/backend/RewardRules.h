#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillet::backendd {

/// Where a total of experience stands on the level curve.
struct LevelProgress {
    int level = 1;
    int progress = 0;  ///< experience gained inside this level
    int step = 0;      ///< experience this level needs to the next
};

struct CurrencyRule {
    int rechargeSeconds = 0;  ///< 0: never recharges
    int rechargeMax = 0;
};

/// The economy's numbers, read from rewards.json: match coins, experience and levels, the
/// rating update, box draws and the weekly rating reward. Every computation is pure.
class RewardRules {
public:
    /// The rules, or a message naming the first bad entry.
    static std::variant<RewardRules, std::string> Parse(const nlohmann::json& document);

    /// Coins for a placing (1 = first) among playerCount; private rooms pay their percentage.
    int Coins(int placing, int playerCount, bool privateRoom) const;
    /// Experience for a placing: the base plus a share for every player placed below.
    int Experience(int placing, int playerCount) const;
    /// The level a total of experience reaches, capped at maxLevel when given.
    LevelProgress Level(long long totalExp, std::optional<int> maxLevel) const;
    /// The rating after a match: an Elo update with the placing read as a score between 1
    /// (first) and 0 (last), against the average rating of the others. One player: unchanged.
    int UpdatedElo(int elo, int enemyElo, int placing, int playerCount) const;
    /// Boxes for last season's rating; 0 when the rating is in no band.
    int WeeklyBoxes(int elo) const;

    int initialElo() const { return eloInitial_; }
    int levelUpBoxes() const { return levelUpBoxes_; }
    const std::map<std::string, int>& newAccountCurrencies() const { return newCurrencies_; }
    const std::vector<std::string>& newAccountItems() const { return newItems_; }
    const std::map<std::string, CurrencyRule>& currencies() const { return currencies_; }
    const std::map<std::string, int>& rankWeights() const { return rankWeights_; }
    int Compensation(const std::string& rank) const;

private:
    struct CurveBand {
        int level;
        long long start;
        int step;
    };
    struct WeeklyBand {
        int minElo;
        int maxElo;
        int boxes;
    };

    std::map<std::string, int> newCurrencies_;
    std::vector<std::string> newItems_;
    std::map<std::string, CurrencyRule> currencies_;
    std::map<int, std::vector<int>> coinsByCount_;
    int privatePercent_ = 50;
    int eloInitial_ = 1500;
    int eloFactor_ = 32;
    int eloMin_ = 1;
    int eloMax_ = 9999;
    int expBase_ = 0;
    int expPerBeaten_ = 0;
    int levelUpBoxes_ = 0;
    std::vector<CurveBand> curve_;
    std::map<std::string, int> rankWeights_;
    std::map<std::string, int> compensation_;
    std::vector<WeeklyBand> weekly_;
};

}  // namespace quillet::backendd
