#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Component.h"
#include "engine/Fields.h"
#include "game/backend/AccountFailure.h"
#include "game/backend/AchievemenType.h"
#include "game/backend/GameCompleteResultData.h"
#include "game/backend/GameReportArguments.h"
#include "game/backend/HeroModel.h"
#include "services/backend/BackendService.h"

namespace quillet {

class DataPaths;

/// One row of the best-score ranking.
struct RankingEntry {
    std::string playerId;
    std::string displayName;
    int value = 0;
    int position = 0;  ///< as the backend numbers it, from 0
};

/// The game's only client of the backend: everything the lobby knows about the account
/// (identity, name, balances, heroes, box offers, level, rating, news, operator switches), and
/// every request that changes it. Lives on the persistent managers object and finds the backend
/// in the machine's services. Every callback runs on the main thread, never inside the call that
/// asked (except where the account answers from what it already knows); a failure leaves the
/// account as it was.
class ServerNetworkManager : public Component {
public:
    using Callback = std::function<void()>;
    using ReasonCallback = std::function<void(const std::string& reason)>;
    using FailureCallback = std::function<void(AccountFailure failure)>;

    int testingCloudScriptRevision = -1;
    std::string AuthKey;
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
    int MaxLevel = 30;
    std::string AndroidAdmobKey, AndroidAdmobRewardedKey, iOSAdmobKey, iOSAdmobRewardedKey;
    int userRank = -1;
    /// The best-score top 20, best first. Equal display names are kept as separate rows.
    std::vector<RankingEntry> leaderBoardData;
    /// The version the minimum-version and review checks compare with.
    std::string applicationVersion = "0.1.0";

    static void Describe(Fields<ServerNetworkManager>& f) {
        f.add("MaxLevel", &ServerNetworkManager::MaxLevel)
            .add("testingCloudScriptRevision", &ServerNetworkManager::testingCloudScriptRevision)
            .add("AndroidAdmobKey", &ServerNetworkManager::AndroidAdmobKey)
            .add("AndroidAdmobRewardedKey", &ServerNetworkManager::AndroidAdmobRewardedKey)
            .add("iOSAdmobKey", &ServerNetworkManager::iOSAdmobKey)
            .add("iOSAdmobRewardedKey", &ServerNetworkManager::iOSAdmobRewardedKey)
            .add("applicationVersion", &ServerNetworkManager::applicationVersion);
    }

    static ServerNetworkManager* Instance(Machine& machine);

    // Account state.
    bool IsLoggedIn() const;
    const std::string& PlayerId() const { return playerId; }
    const std::string& NickName() const { return nickName; }
    /// The display name without its five-character tail; empty for five characters or fewer.
    std::string NickNameWithoutTail() const;
    int Box() const { return box; }
    int Coin() const { return coin; }
    int AdTicket() const { return adTicket; }
    const std::vector<HeroModel>& HeroList() const { return heroList; }
    std::vector<HeroModel>& HeroList() { return heroList; }
    const std::vector<BoxBundleModel>& BoxBundleList() const { return boxBundleList; }
    int Level() const { return level; }
    int Exp() const { return exp; }
    int BestScore() const { return bestScore; }
    int Elo() const { return elo; }
    int EloVersion() const { return eloVersion; }
    std::chrono::system_clock::time_point EloRefreshTime() const { return eloRefreshTime; }
    bool IsAdsRemoved() const { return isAdsRemoved; }
    bool IsBeta() const { return isBeta; }
    bool IsInReview() const { return isInReview; }
    bool ShowFPS() const { return showFPS; }
    int NewsVersion() const { return newsVersion; }
    const std::string& NewsLink() const { return newsLink; }
    const std::string& NewsTexture() const { return newsTexture; }
    int UserRank() const { return userRank; }
    const std::vector<RankingEntry>& GetRankingData() const { return leaderBoardData; }
    bool IsRankingDataNull() const { return leaderBoardData.empty(); }

    /// The selected hero; none for an empty list or an index out of range.
    const HeroModel* SelectedHero() const;
    /// Selects an owned hero of the list; anything else is ignored.
    void SetSelectedHero(const std::string& heroId);

    // Sign-in and linking.
    /// Signs in with AuthKey and loads the whole account: title data checks, catalog, player
    /// data, news, best score. Reasons: "network", "in_maintenence", "below_min_version".
    void Login(Callback onSuccess, ReasonCallback onFailure);
    void LinkAccountWithCustomAuthkey(const std::string& newAuthkey, Callback onSuccess,
                                      Callback onFailure);
    void LinkAccountWithGameCenterAuthkey(const std::string& newAuthkey, Callback onSuccess,
                                          Callback onFailure);

    // Title data, catalog, inventory, player data, purchases.
    void GetTitleData(Callback onSuccess, ReasonCallback onFailure);
    void GetCatalog(Callback onSuccess, Callback onFailure);
    void GetInventory(Callback onSuccess, Callback onFailure);
    void GetPlayerInfo(Callback onSuccess, Callback onFailure);
    void PurchaseItem(const std::string& itemId, Callback onSuccess, Callback onFailure);
    void PurchaseSkin(const HeroModel& targetHero, Callback onSuccess, Callback onFailure);

    // Match reports and rewards.
    /// Reports that a game has started ("gameStart").
    void GameStart(Callback onSuccess = {}) { ReportGameStart(std::move(onSuccess), {}); }
    void ReportGameStart(Callback onSuccess, Callback onFailure);
    void ReportGameComplete(int score, int rank, int playerCount, int enemyElo, int mode,
                            std::function<void(const GameCompleteResultData&)> onSuccess,
                            Callback onFailure);
    /// The match report; the failure tells whether trying again later may succeed.
    void ReportGameComplete(const GameReportArguments& arguments,
                            std::function<void(const GameCompleteResultData&)> onSuccess,
                            FailureCallback onFailure);
    void BoxOpenNormal(
        std::function<void(const HeroModel& hero, bool isNew, int compensation)> onSuccess,
        Callback onFailure);
    void ReceiveDoubleReward(std::function<void(int coins)> onSuccess, Callback onFailure);
    void ReceiveFreeCoin(Callback onSuccess, Callback onFailure);
    void GetLastWeekReward(
        std::function<void(bool didReceive, int receivedBox, int previousElo)> onSuccess,
        Callback onFailure);
    /// How many game starts were sent.
    int gameStartReports() const { return gameStartReports_; }

    // Rankings, coupons, name, news.
    void GetLeaderboard(const std::string& statName, std::function<void(int value)> onSuccess,
                        Callback onFailure);
    void GetLeaderBoardData(Callback onSuccess, Callback onFailure);
    void GetLeaderboardElo(Callback onSuccess, Callback onFailure);
    void RedeemCoupon(const std::string& code, Callback onSuccess, Callback onFailure);
    void SetPlayerName(const std::string& nickNameToUse, Callback onSuccess, Callback onFailure);
    void GetNewsImage(Callback onSuccess, Callback onFailure);

private:
    enum class Refusal { None, Maintenance, BelowMinVersion };

    backend::BackendService* Backend(const char* operation) const;
    DataPaths* DataFolder() const;
    bool OnEditor() const;
    std::string RandomTail();

    void OnLogin(const backend::LoginResult& result);
    void FinishLogin(const std::string& failureReason);
    void ApplySignInInventory(const std::vector<backend::ItemInstance>& items,
                              const std::map<std::string, int>& currencies);
    void ApplyTitleData(const std::map<std::string, std::string>& data);
    Refusal CheckTitleData(const std::map<std::string, std::string>& data);
    void ApplyCatalog(const std::vector<backend::CatalogItem>& items);
    void ApplyInventory(const backend::InventoryResult& result);
    void Link(bool gameCenter, const std::string& newAuthkey, Callback onSuccess,
              Callback onFailure);
    void Purchase(const std::string& itemId, const std::string& currency, int price,
                  const char* logName, Callback onSuccess, Callback onFailure);

    /// Runs a cloud function; onResult gets its result object.
    void CallCloudFunction(const std::string& functionName, nlohmann::json argument,
                           bool mayNameRevision, const char* logName,
                           std::function<void(const nlohmann::json& result)> onResult,
                           Callback onFailure);
    void CallCloudFunction(const std::string& functionName, nlohmann::json argument,
                           bool mayNameRevision, const char* logName,
                           std::function<void(const nlohmann::json& result)> onResult,
                           FailureCallback onFailure);
    /// The inventory refresh after a grant: the grant happened whatever the refresh answers.
    void RefreshAfterGrant(const char* operation, Callback then);
    void CompleteAchievement(AchievemenType achievement);

    Routine DownloadNewsImageCoroutine(std::string url, Callback then);
    void LoadBestScore(Callback onSuccess, Callback onFailure);

    int gameStartReports_ = 0;
    bool signedInFully_ = false;
    bool loginRunning_ = false;
    std::vector<std::pair<Callback, ReasonCallback>> loginWaiters_;
};

}  // namespace quillet
