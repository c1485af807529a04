/*
 * Turns a JSON rewards document into validated tables and computes payouts, levels and ratings
 * from them. Parse walks the sections through Reader, which remembers the first complaint while
 * the walk goes on, and hands back either the finished rules or that message. The const methods
 * rely on what Parse has checked, such as row lengths, nonzero steps and a curve starting at 0,
 * and so do not check it again. Placings count from 1, and one outside the player count earns
 * nothing and leaves a rating unchanged.
 */
#include "server/backend/RewardRules.h"

#include <algorithm>
#include <cmath>

namespace quillet::backendd {

using nlohmann::json;

namespace {

// Reads the document, keeping the first complaint.
struct Reader {
    // Empty means no complaint so far; Parse decides between rules and message by this alone.
    std::string error;

    // The pointer leads into the parsed document and is null after a complaint, so callers skip
    // the section and carry on with the next.
    const json* Object(const json& parent, const char* key, const std::string& where) {
        auto it = parent.find(key);
        if (it == parent.end() || !it->is_object()) {
            Complain(where + "." + key + " must be an object");
            return nullptr;
        }
        return &*it;
    }
    const json* Array(const json& parent, const char* key, const std::string& where) {
        auto it = parent.find(key);
        if (it == parent.end() || !it->is_array()) {
            Complain(where + "." + key + " must be an array");
            return nullptr;
        }
        return &*it;
    }
    int Int(const json& value, const std::string& where, long long min = 0,
            long long max = 1'000'000'000) {
        // An unsigned value too large for long long reads as negative, and since the minimums used
        // here are 0 or more, it is refused. The upper limits all fit an int, which makes the
        // narrowing below lossless.
        if (!value.is_number_integer() || value.get<long long>() < min ||
            value.get<long long>() > max) {
            Complain(where + " must be an integer from " + std::to_string(min) + " to " +
                     std::to_string(max));
            return 0;
        }
        return value.get<int>();
    }
    int Field(const json& parent, const char* key, const std::string& where, long long min = 0,
              long long max = 1'000'000'000) {
        auto it = parent.find(key);
        if (it == parent.end()) {
            Complain(where + "." + key + " is missing");
            return 0;
        }
        return Int(*it, where + "." + key, min, max);
    }
    // A bad entry is stored as 0, but its complaint makes Parse discard the whole result.
    std::map<std::string, int> IntMap(const json& parent, const char* key,
                                      const std::string& where) {
        std::map<std::string, int> out;
        if (const json* object = Object(parent, key, where))
            for (const auto& [k, v] : object->items()) out[k] = Int(v, where + "." + key + "." + k);
        return out;
    }
    void Complain(std::string message) {
        if (error.empty()) error = std::move(message);
    }
};

// Parse demands an entry for each of these ranks in both box maps.
const char* const kRanks[] = {"hero_normal", "hero_rare", "hero_heroic", "hero_legendary"};

}  // namespace

std::variant<RewardRules, std::string> RewardRules::Parse(const json& document) {
    RewardRules rules;
    Reader r;
    if (!document.is_object()) return std::string("rewards: the document must be an object");

    if (const json* account = r.Object(document, "newAccount", "rewards")) {
        rules.newCurrencies_ = r.IntMap(*account, "currencies", "rewards.newAccount");
        if (const json* items = r.Array(*account, "items", "rewards.newAccount"))
            for (const auto& item : *items) {
                if (!item.is_string())
                    r.Complain("rewards.newAccount.items must hold item ids");
                else
                    rules.newItems_.push_back(item.get<std::string>());
            }
    }
    if (const json* currencies = r.Object(document, "currencies", "rewards"))
        for (const auto& [code, rule] : currencies->items()) {
            const std::string where = "rewards.currencies." + code;
            if (!rule.is_object()) {
                r.Complain(where + " must be an object");
                continue;
            }
            rules.currencies_[code] = {r.Field(rule, "rechargeSeconds", where),
                                       r.Field(rule, "rechargeMax", where)};
        }
    if (const json* coins = r.Object(document, "coins", "rewards")) {
        if (const json* table = r.Object(*coins, "byPlayerCount", "rewards.coins"))
            for (int count = 1; count <= 8; ++count) {
                const std::string where = "rewards.coins.byPlayerCount." + std::to_string(count);
                auto it = table->find(std::to_string(count));
                // Row N must hold exactly N amounts, for instance "3": [50, 30, 10], because Coins
                // indexes it by placing with no further bounds check.
                if (it == table->end() || !it->is_array() ||
                    it->size() != static_cast<size_t>(count)) {
                    r.Complain(where + " must list " + std::to_string(count) + " amounts");
                    continue;
                }
                for (const auto& amount : *it)
                    rules.coinsByCount_[count].push_back(r.Int(amount, where));
            }
        rules.privatePercent_ = r.Field(*coins, "privateRoomPercent", "rewards.coins", 0, 100);
    }
    if (const json* elo = r.Object(document, "elo", "rewards")) {
        rules.eloInitial_ = r.Field(*elo, "initial", "rewards.elo", 1, 99999);
        rules.eloFactor_ = r.Field(*elo, "factor", "rewards.elo", 0, 1000);
        rules.eloMin_ = r.Field(*elo, "min", "rewards.elo", 1, 99999);
        rules.eloMax_ = r.Field(*elo, "max", "rewards.elo", 1, 99999);
        // std::clamp in UpdatedElo has undefined behaviour if the lower bound exceeds the upper.
        if (rules.eloMin_ > rules.eloMax_) r.Complain("rewards.elo.min is above max");
    }
    if (const json* exp = r.Object(document, "experience", "rewards")) {
        rules.expBase_ = r.Field(*exp, "base", "rewards.experience");
        rules.expPerBeaten_ = r.Field(*exp, "perPlayerBeaten", "rewards.experience");
        rules.levelUpBoxes_ = r.Field(*exp, "levelUpBoxes", "rewards.experience", 0, 100);
        if (const json* curve = r.Array(*exp, "curve", "rewards.experience")) {
            for (const auto& band : *curve) {
                const std::string where = "rewards.experience.curve[]";
                if (!band.is_object()) {
                    r.Complain(where + " must hold objects");
                    break;
                }
                // A step of at least 1 is required because Level divides by it.
                rules.curve_.push_back({r.Field(band, "level", where, 1, 100000),
                                        r.Field(band, "start", where),
                                        r.Field(band, "step", where, 1)});
            }
            // Starting at 0 experience guarantees that Level finds a band for any total, and that
            // the curve is not empty.
            if (rules.curve_.empty() || rules.curve_.front().level != 1 ||
                rules.curve_.front().start != 0)
                r.Complain("rewards.experience.curve must begin at level 1 with 0 experience");
            // For example, level 1, start 0, step 100 followed by level 11 needs start 0 + 10 *
            // 100 = 1000. The product is taken as long long because 100000 levels of a large step
            // exceed an int.
            for (size_t i = 1; i < rules.curve_.size(); ++i) {
                const auto& a = rules.curve_[i - 1];
                const auto& b = rules.curve_[i];
                // Each band must start where the previous one's levels end.
                if (b.level <= a.level ||
                    b.start != a.start + static_cast<long long>(b.level - a.level) * a.step)
                    r.Complain("rewards.experience.curve: the band of level " +
                               std::to_string(b.level) + " does not continue the one before");
            }
        }
    }
    if (const json* boxes = r.Object(document, "boxes", "rewards")) {
        rules.rankWeights_ = r.IntMap(*boxes, "rankWeights", "rewards.boxes");
        rules.compensation_ = r.IntMap(*boxes, "duplicateCompensation", "rewards.boxes");
        int total = 0;
        for (const char* rank : kRanks) {
            if (!rules.rankWeights_.count(rank) || !rules.compensation_.count(rank))
                r.Complain(std::string("rewards.boxes needs a weight and a compensation for ") +
                           rank);
            total += rules.rankWeights_[rank];
        }
        if (total <= 0) r.Complain("rewards.boxes.rankWeights must not all be 0");
    }
    if (const json* weekly = r.Array(document, "weeklyReward", "rewards"))
        for (const auto& band : *weekly) {
            const std::string where = "rewards.weeklyReward[]";
            if (!band.is_object()) {
                r.Complain(where + " must hold objects");
                break;
            }
            rules.weekly_.push_back({r.Field(band, "minElo", where, 0, 99999),
                                     r.Field(band, "maxElo", where, 0, 99999),
                                     r.Field(band, "boxes", where, 0, 1000)});
        }
    // Sections that did parse are dropped along with the bad one, so no half-filled rules leave
    // here.
    if (!r.error.empty()) return r.error;
    return rules;
}

int RewardRules::Coins(int placing, int playerCount, bool privateRoom) const {
    auto it = coinsByCount_.find(playerCount);
    if (it == coinsByCount_.end() || placing < 1 || placing > playerCount) return 0;
    const int coins = it->second[placing - 1];
    // Integer division rounds down: 45 coins at 50 percent pay 22.
    return privateRoom ? coins * privatePercent_ / 100 : coins;
}

int RewardRules::Experience(int placing, int playerCount) const {
    if (placing < 1 || placing > playerCount) return 0;
    // Last place gets the base alone. With base 10 and 5 per player beaten, second of four gets 10
    // + 5 * 2 = 20.
    return expBase_ + expPerBeaten_ * (playerCount - placing);
}

LevelProgress RewardRules::Level(long long totalExp, std::optional<int> maxLevel) const {
    totalExp = std::max(0LL, totalExp);
    // Finds the last band whose start is not above the total, which relies on the ascending starts
    // Parse enforces.
    size_t band = 0;
    while (band + 1 < curve_.size() && curve_[band + 1].start <= totalExp) ++band;
    const auto& b = curve_[band];
    LevelProgress out;
    // With bands (level 1, start 0, step 100) and (level 11, start 1000, step 200), a total of
    // 1450 is 450 into the second: level 11 + 2 = 13, progress 50 of 200.
    out.level = b.level + static_cast<int>((totalExp - b.start) / b.step);
    out.progress = static_cast<int>((totalExp - b.start) % b.step);
    out.step = b.step;
    // Only a level above the cap is rewritten; a total still within the cap level keeps its real
    // progress. A cap that is absent or below 1 is ignored.
    if (maxLevel && *maxLevel >= 1 && out.level > *maxLevel) {
        // At the cap the bar is full; the experience itself keeps counting.
        size_t capBand = 0;
        while (capBand + 1 < curve_.size() && curve_[capBand + 1].level <= *maxLevel) ++capBand;
        out.level = *maxLevel;
        // The step comes from the cap level's own band, not the one the total reached. Capped at
        // 10, the 1450 above shows 100 of 100.
        out.step = curve_[capBand].step;
        out.progress = out.step;
    }
    return out;
}

int RewardRules::UpdatedElo(int elo, int enemyElo, int placing, int playerCount) const {
    // A lone player would make the score's divisor 0, so the rating is returned as it is, without
    // clamping.
    if (playerCount < 2 || placing < 1 || placing > playerCount) return elo;
    const double expected = 1.0 / (1.0 + std::pow(10.0, (enemyElo - elo) / 400.0));
    // Spreads placings evenly from 1 for first to 0 for last. Second of four scores 2/3; against
    // an equal rating 0.5 is expected, so a factor of 30 adds 30 * (2/3 - 1/2) = 5.
    const double score = static_cast<double>(playerCount - placing) / (playerCount - 1);
    const long long updated = elo + std::llround(eloFactor_ * (score - expected));
    return static_cast<int>(std::clamp<long long>(updated, eloMin_, eloMax_));
}

int RewardRules::WeeklyBoxes(int elo) const {
    // Both ends of a band are inclusive and bands are tried in document order, so the earlier one
    // wins where two overlap. A rating outside them all earns 0 boxes.
    for (const auto& band : weekly_)
        if (elo >= band.minElo && elo <= band.maxElo) return band.boxes;
    return 0;
}

int RewardRules::Compensation(const std::string& rank) const {
    auto it = compensation_.find(rank);
    return it == compensation_.end() ? 0 : it->second;
}

}  // namespace quillet::backendd
