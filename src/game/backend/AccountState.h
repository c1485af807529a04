#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "engine/DeviceInfo.h"
#include "game/backend/HeroModel.h"
#include "services/backend/wire/BackendRecords.h"

namespace quillet {

class Log;

/// One row of the best-score ranking.
struct RankingEntry {
    std::string playerId;
    std::string displayName;
    int value = 0;
    int position = 0;  ///< as the backend numbers it, from 0
};

/// What the game knows about the signed-in account: identity, name, balances, heroes, box
/// offers, level, rating, news and the operator's switches. The lobby and the match read it;
/// it changes by the backend's answers, applied here by the account's requests
/// (`ServerNetworkManager`). Test rigs stage an account by writing it directly.
struct AccountState {
    /// The key the account signs in with (device id, or the games service's player id).
    std::string authKey;
    std::string playerId;
    /// The display name: the chosen name followed by "#" and four digits.
    std::string nickName;
    int box = 0;
    int coin = 0;
    int adTicket = 0;
    int selectedHeroID = 0;
    std::vector<HeroModel> heroList;
    std::vector<BoxBundleModel> boxBundleList;
    int level = 0;
    int exp = 0;
    int maxLevel = 30;
    int bestScore = 0;
    int elo = 1500;
    int eloVersion = 0;
    /// The next rating reset; the epoch while unknown.
    std::chrono::system_clock::time_point eloRefreshTime{};
    bool isAdsRemoved = false;
    bool isBeta = false;
    bool isInReview = false;
    bool showFPS = false;
    int newsVersion = -1;
    std::string newsLink;
    /// The news picture as its PNG bytes; empty when there is none.
    std::string newsTexture;
    int userRank = -1;
    /// The best-score top 20, best first. Equal display names are kept as separate rows.
    std::vector<RankingEntry> leaderBoardData;

    /// The display name without its five-character tail; empty for five characters or fewer.
    std::string NickNameWithoutTail() const;
    /// The selected hero; none for an empty list or an index out of range.
    const HeroModel* SelectedHero() const;
    /// Selects an owned hero of the list; anything else is ignored.
    void SetSelectedHero(const std::string& heroId);
    const HeroModel* FindHero(const std::string& heroId) const;

    // The backend's answers, applied.
    /// A sign-in's answer rebuilds the account, so a second sign-in never doubles the heroes.
    /// `freshTail` names an account that has no display name yet.
    void ApplySignIn(const backend::LoginResult& result, const std::string& freshTail, Log& log);
    /// The operator's switches, the news and the level cap of the title data.
    void ApplyTitleData(const std::map<std::string, std::string>& data, Platform platform,
                        const std::string& applicationVersion, Log& log);
    void ApplyCatalog(const std::vector<backend::CatalogItem>& items, Log& log);
    void ApplyInventory(const backend::InventoryResult& result, Log& log);
    void ApplyPlayerData(const backend::UserDataResult& result, Log& log);
    /// The rating row of an around-player answer (none: the player has no rated game yet).
    void ApplyRating(const backend::LeaderboardResult& result, Log& log);
    void ApplyTopScores(const backend::LeaderboardResult& result);
    void ApplyOwnScoreRank(const backend::LeaderboardResult& result);

    /// The player's own row of an around-player answer, else its first row; none when empty.
    const backend::LeaderboardEntry* OwnEntry(const backend::LeaderboardResult& result) const;

private:
    void ApplySignInInventory(const std::vector<backend::ItemInstance>& items,
                              const std::map<std::string, int>& currencies, Log& log);
    void ApplyCurrencies(const std::map<std::string, int>& currencies);
};

}  // namespace quillet
