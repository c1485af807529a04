/*
 * Writes the backend's answers into the account's fields, one Apply method for each kind of
 * answer. Sign-in empties the hero list and refills it with bare owned heroes; the catalog then
 * replaces those entries with full ones, keeping their ownership, and adds the rest. The inventory
 * only marks heroes already listed, so it has to follow the catalog to unlock one that sign-in did
 * not bring. The player id stored at sign-in is what later picks the player's own row out of
 * leaderboard answers. Values that are absent or unreadable mostly leave the field as it was.
 */
#include "game/backend/AccountState.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/TextFormat.h"
#include "game/backend/CatalogReader.h"
#include "game/backend/UtcTime.h"
#include "game/backend/VersionNumber.h"

namespace quillet {

namespace {

constexpr const char* kStartingHero = "hero_001_blackman";
constexpr const char* kNormalBox = "box_00_normal";
constexpr const char* kNoAds = "privilege_001_no_ads";
constexpr int kDefaultElo = 1500;

std::string Detail(std::string_view text) {
    return std::string(Log::kDetail) + std::string(text);
}

const std::string* Find(const std::map<std::string, std::string>& data, const char* key) {
    auto it = data.find(key);
    return it == data.end() ? nullptr : &it->second;
}

}  // namespace

std::string AccountState::NickNameWithoutTail() const {
    size_t units = Utf16Length(nickName);
    // The tail is counted in UTF-16 units: "Ann#1234" has 8, so the first 3 remain, while a bare
    // "#1234" has 5 and gives an empty name. The test also keeps the unsigned subtraction below
    // from wrapping.
    if (units <= 5) return {};
    return Utf16Prefix(nickName, units - 5);
}

const HeroModel* AccountState::SelectedHero() const {
    // The negative test must come first, because the cast would turn -1 into a huge index.
    if (selectedHeroID < 0 || static_cast<size_t>(selectedHeroID) >= heroList.size())
        return nullptr;
    return &heroList[static_cast<size_t>(selectedHeroID)];
}

void AccountState::SetSelectedHero(const std::string& heroId) {
    // An unknown or unowned id falls through the loop and leaves the present selection standing.
    for (size_t i = 0; i < heroList.size(); ++i)
        if (heroList[i].heroID == heroId && heroList[i].isPossessed) {
            selectedHeroID = static_cast<int>(i);
            return;
        }
}

const HeroModel* AccountState::FindHero(const std::string& heroId) const {
    auto it = std::find_if(heroList.begin(), heroList.end(),
                           [&](const HeroModel& h) { return h.heroID == heroId; });
    // The pointer leads into heroList, so it must not be kept across a call that adds, clears or
    // sorts heroes.
    return it == heroList.end() ? nullptr : &*it;
}

void AccountState::ApplySignIn(const backend::LoginResult& result, const std::string& freshTail,
                               Log& log) {
    playerId = result.playerId;
    log.Info(Detail("id: " + playerId));
    // No name yet: an empty name part makes the lobby ask for one.
    nickName =
        result.displayName && !result.displayName->empty() ? *result.displayName : "#" + freshTail;
    // Emptied before the inventory is read, because that step skips heroes already listed and
    // would otherwise keep those of the former account.
    heroList.clear();
    boxBundleList.clear();
    ApplySignInInventory(result.inventory, result.virtualCurrency, log);
}

void AccountState::ApplyCurrencies(const std::map<std::string, int>& currencies) {
    // A currency the answer does not carry keeps its former balance instead of dropping to zero.
    if (auto it = currencies.find("CO"); it != currencies.end()) coin = it->second;
    if (auto it = currencies.find("AD"); it != currencies.end()) adTicket = it->second;
}

void AccountState::ApplySignInInventory(const std::vector<backend::ItemInstance>& items,
                                        const std::map<std::string, int>& currencies, Log& log) {
    ApplyCurrencies(currencies);
    bool sawBox = false;
    int boxes = 0;
    for (const auto& item : items) {
        if (item.itemId == kNormalBox) {
            sawBox = true;
            // An instance without a use count stands for one box: instances with 3 uses and with
            // none given add up to 4.
            boxes += item.remainingUses.value_or(1);
        } else if (item.itemId == kNoAds) {
            log.Info(Detail("Do not show ads"));
            isAdsRemoved = true;
        } else if (CatalogReader::IsHero(item.itemId)) {
            // A second instance of the same hero is dropped, so each id is listed once.
            if (FindHero(item.itemId)) continue;
            HeroModel hero;
            hero.isPossessed = true;
            hero.heroID = item.itemId;
            // Only the id and rank are known from the inventory; ApplyCatalog later replaces this
            // entry and carries the ownership over.
            hero.rank = item.itemClass;
            heroList.push_back(std::move(hero));
        }
    }
    // Without any box item the former count stays, while a box item with 0 uses does set it to 0.
    if (sawBox) box = boxes;
}

void AccountState::ApplyTitleData(const std::map<std::string, std::string>& data, Platform platform,
                                  const std::string& applicationVersion, Log& log) {
    if (platform == Platform::IOS) {
        const std::string* reviewing = Find(data, "reviewing_ios_version");
        const auto running = VersionNumber::Parse(applicationVersion);
        // The running version is tested before the comparison, so an unreadable one never counts
        // as being in review.
        if (reviewing && running && VersionNumber::Parse(*reviewing) == running) isInReview = true;
    }
    // During a review the news link and version are left untouched, so the lobby gets no news from
    // this answer.
    if (!isInReview) {
        if (const std::string* link = Find(data, "news_link")) newsLink = *link;
        // The desktop build reads the Android news, as it signs guests in the Android way.
        const char* versionKey =
            platform == Platform::IOS ? "news_version_ios" : "news_version_android";
        if (const std::string* text = Find(data, versionKey)) {
            if (auto version = CatalogReader::ParseDecimal(*text))
                newsVersion = *version;
            else
                log.Warningf("ServerNetworkManager.OnLogin: {} is not a number: \"{}\"", versionKey,
                             *text);
        }
    }
    if (const std::string* fps = Find(data, "show_fps"); fps && *fps == "1") showFPS = true;
    // A missing or unreadable cap keeps the present one, which starts at 30.
    if (const std::string* text = Find(data, "max_level")) {
        if (auto cap = CatalogReader::ParseDecimal(*text))
            maxLevel = *cap;
        else
            log.Warningf("ServerNetworkManager.OnLogin: max_level is not a number: \"{}\"", *text);
    }
}

void AccountState::ApplyCatalog(const std::vector<backend::CatalogItem>& items, Log& log) {
    log.Info("ServerNetworkManager.GetCatalog");
    // Offers are rebuilt from nothing, whereas heroes are merged into the list, since their
    // entries hold what the account owns.
    boxBundleList.clear();
    for (const auto& item : items) {
        std::string why;
        if (CatalogReader::IsHero(item.itemId)) {
            auto read = CatalogReader::ReadHero(item, why);
            if (!read) {
                log.Warningf("ServerNetworkManager.GetCatalog: {} skipped: {}", item.itemId, why);
                // One unreadable item costs only itself; the rest of the catalog is still applied.
                continue;
            }
            auto owned = std::find_if(heroList.begin(), heroList.end(),
                                      [&](const HeroModel& h) { return h.heroID == item.itemId; });
            if (owned == heroList.end()) {
                heroList.push_back(std::move(*read));
                continue;
            }
            // The catalog describes the hero, not the account, so both flags are copied from the
            // old entry before it is overwritten.
            read->isPossessed = owned->isPossessed;
            read->isNew = owned->isNew;
            *owned = std::move(*read);
        } else if (CatalogReader::IsBoxBundle(item.itemId)) {
            if (auto bundle = CatalogReader::ReadBoxBundle(item, why))
                boxBundleList.push_back(std::move(*bundle));
            else
                log.Warningf("ServerNetworkManager.GetCatalog: {} skipped: {}", item.itemId, why);
        }
    }
    auto starter = std::find_if(heroList.begin(), heroList.end(),
                                [](const HeroModel& h) { return h.heroID == kStartingHero; });
    // The starting hero is owned whatever the inventory says. This waits until the loop has listed
    // it, and precedes the reselection below, which accepts owned heroes only.
    if (starter != heroList.end())
        starter->isPossessed = true;
    else
        log.Warningf("ServerNetworkManager.GetCatalog: the catalog lacks {}", kStartingHero);

    // Sorting moves heroes: the selection follows its hero, not its old place.
    const HeroModel* selected = SelectedHero();
    // The id is copied because the pointer names a place in the list, which may hold another hero
    // after the sort.
    const std::string selectedId = selected ? selected->heroID : std::string();
    std::stable_sort(heroList.begin(), heroList.end(),
                     [](const HeroModel& a, const HeroModel& b) { return a.heroID < b.heroID; });
    // If the owned hero at index 0 sorts to index 2, selectedHeroID becomes 2.
    if (!selectedId.empty()) SetSelectedHero(selectedId);
}

void AccountState::ApplyInventory(const backend::InventoryResult& result, Log& log) {
    log.Info("ServerNetworkManager.GetInventory");
    int boxes = 0;
    for (const auto& item : result.inventory) {
        if (item.itemId == kNormalBox) {
            boxes += item.remainingUses.value_or(1);
        } else if (item.itemId == kNoAds) {
            isAdsRemoved = true;
        } else if (CatalogReader::IsHero(item.itemId)) {
            for (auto& hero : heroList)
                if (hero.heroID == item.itemId && !hero.isPossessed) {
                    hero.isPossessed = true;
                    hero.isNew = true;
                }
        }
    }
    // The count is absolute: an inventory without boxes sets it to 0, unlike the one read at
    // sign-in.
    box = boxes;
    ApplyCurrencies(result.virtualCurrency);
}

void AccountState::ApplyPlayerData(const backend::UserDataResult& result, Log& log) {
    // Each key is paired with the address of its field, so both share one parse, and a bad value
    // in one does not stop the other.
    for (auto [key, field] : {std::pair{"exp", &exp}, {"level", &level}}) {
        auto it = result.data.find(key);
        if (it == result.data.end()) continue;
        if (auto value = CatalogReader::ParseDecimal(it->second.value))
            *field = *value;
        else
            log.Warningf("ServerNetworkManager.GetPlayerInfo: {} is not a number", key);
    }
}

const backend::LeaderboardEntry* AccountState::OwnEntry(
    const backend::LeaderboardResult& result) const {
    for (const auto& entry : result.leaderboard)
        if (entry.playFabId == playerId) return &entry;
    // The returned row belongs to the answer, so the pointer is good only as long as the result
    // passed in.
    return result.leaderboard.empty() ? nullptr : &result.leaderboard.front();
}

void AccountState::ApplyRating(const backend::LeaderboardResult& result, Log& log) {
    const auto* own = OwnEntry(result);
    // A player who has not played a rated game yet has the starting rating.
    elo = own && own->statValue != 0 ? own->statValue : kDefaultElo;
    eloVersion = result.version;
    // The rating and its version are already stored here; an answer without a reset time just
    // keeps the former one.
    if (!result.nextReset) return;
    if (auto time = ParseUtcTime(*result.nextReset))
        eloRefreshTime = *time;
    else
        log.Warning("ServerNetworkManager.GetLeaderboardElo: unreadable reset time " +
                    *result.nextReset);
}

void AccountState::ApplyTopScores(const backend::LeaderboardResult& result) {
    // The answer replaces the whole table, so an empty one leaves no rows, and the rows keep the
    // order they came in.
    leaderBoardData.clear();
    for (const auto& entry : result.leaderboard)
        leaderBoardData.push_back(
            {entry.playFabId, entry.displayName, entry.statValue, entry.position});
}

void AccountState::ApplyOwnScoreRank(const backend::LeaderboardResult& result) {
    const auto* own = OwnEntry(result);
    // Positions count from 0, so -1 cannot be mistaken for a rank.
    userRank = own ? own->position : -1;
}

}  // namespace quillet
