/*
 * Turns single catalog entries of the backend into hero and box bundle records, keeping no state
 * between calls. Both readers share the coin price lookup and the strict decimal parser. A refused
 * entry comes back empty with the reason in why, which is left untouched on success.
 */
#include "game/backend/CatalogReader.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace quillet {

namespace {

// An entry without a coin price counts as costing 0 and is not refused.
int CoinPrice(const backend::CatalogItem& item) {
    auto it = item.virtualCurrencyPrices.find(std::string(CatalogReader::kCoins));
    return it == item.virtualCurrencyPrices.end() ? 0 : it->second;
}

// Custom data values are texts on the wire; a plain integer is read the same.
std::optional<std::string> ValueText(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return value.dump();
    return std::nullopt;
}

}  // namespace

std::optional<int> CatalogReader::ParseDecimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes a minus but no plus sign or leading blank, and reports a value outside int
    // as an error. It stops at the first foreign character, so "12a" leaves next short of end and
    // is refused.
    auto [next, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || next != end) return std::nullopt;
    return value;
}

std::optional<HeroModel> CatalogReader::ReadHero(const backend::CatalogItem& item,
                                                 std::string& why) {
    HeroModel hero;
    hero.heroID = item.itemId;
    hero.rank = item.itemClass;
    hero.price = CoinPrice(item);
    for (const auto& tag : item.tags)
        if (tag.find("hidden") != std::string::npos) hero.isHidden = true;
    if (item.customData.empty()) return hero;

    // Malformed text gives a discarded value instead of an exception; that is not an object
    // either, so the check below covers both cases.
    const auto data = nlohmann::json::parse(item.customData, nullptr, /*allow_exceptions=*/false);
    if (!data.is_object()) {
        why = "custom data is not a JSON object";
        return std::nullopt;
    }
    for (const auto& [key, value] : data.items()) {
        const auto text = ValueText(value);
        if (!text) {
            why = "custom data \"" + key + "\" is neither a text nor an integer";
            return std::nullopt;
        }
        if (key == "faction") {
            hero.factionID = *text;
            continue;
        }
        // {"skin": "3", "hp": 10} sets skinID to 3 and bonusList["hp"] to 10; ValueText has
        // already refused fractions and booleans.
        const auto number = ParseDecimal(*text);
        if (!number) {
            why = "custom data \"" + key + "\" is not a whole number: \"" + *text + "\"";
            return std::nullopt;
        }
        if (key == "skin")
            hero.skinID = *number;
        else
            hero.bonusList[key] = *number;
    }
    return hero;
}

std::optional<BoxBundleModel> CatalogReader::ReadBoxBundle(const backend::CatalogItem& item,
                                                           std::string& why) {
    if (item.tags.empty()) {
        why = "no tag with the number of boxes";
        return std::nullopt;
    }
    const auto amount = ParseDecimal(item.tags.front());
    if (!amount) {
        why = "the first tag is not a number of boxes: \"" + item.tags.front() + "\"";
        return std::nullopt;
    }
    BoxBundleModel bundle;
    bundle.id = item.itemId;
    bundle.price = CoinPrice(item);
    // The division drops the remainder: 12 boxes for 10500 coins give 12 - 10 = 2 bonus boxes.
    bundle.givingAmount = *amount;
    // The boxes above the base rate of one box per 1000 coins.
    bundle.bonusAmount = bundle.givingAmount - bundle.price / 1000;
    return bundle;
}

}  // namespace quillet
