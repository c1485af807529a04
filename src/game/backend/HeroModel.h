#pragma once

#include <map>
#include <string>

namespace quillet {

/// One hero of the catalog, as the account knows it.
struct HeroModel {
    bool isPossessed = false;
    std::string heroID;
    std::string factionID;
    /// "hero_normal", "hero_rare", "hero_heroic" or "hero_legendary".
    std::string rank;
    std::map<std::string, int> bonusList;
    int skinID = 0;
    bool isNew = false;
    bool isHidden = false;
    int price = 0;
};

/// One box offer of the catalog.
struct BoxBundleModel {
    std::string id;
    int givingAmount = 0;
    int bonusAmount = 0;
    int price = 0;
};

}  // namespace quillet
