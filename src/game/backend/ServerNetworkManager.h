#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Component.h"
#include "engine/Fields.h"
#include "game/backend/AccountFailure.h"
#include "game/backend/AccountState.h"
#include "game/backend/AchievemenType.h"
#include "game/backend/GameCompleteResultData.h"
#include "game/backend/GameReportArguments.h"
#include "game/backend/HeroModel.h"
#include "services/backend/BackendService.h"

namespace quillet {

class DataPaths;

/// The game's only client of the backend: every request that reads or changes the account, and
/// the account as the answers left it (`Account()`). Lives on the persistent managers object and
/// finds the backend in the machine's services. Every callback runs on the main thread, never
/// inside the call that asked (except where the account answers from what it already knows); a
/// failure leaves the account as it was.
class ServerNetworkManager : public Component {
public:
    using Callback = std::function<void()>;
    using FailureCallback = std::function<void(AccountFailure failure)>;

    int testingCloudScriptRevision = -1;
    /// The level cap until the title data names one.
    int MaxLevel = 30;
    std::string AndroidAdmobKey, AndroidAdmobRewardedKey, iOSAdmobKey, iOSAdmobRewardedKey;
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

    const AccountState& Account() const { return account_; }
    /// The account to write directly: for test rigs that stage an account without a backend.
    AccountState& EditAccount() { return account_; }
    /// Signed in, and the whole account loaded.
    bool IsLoggedIn() const;
    /// The key the next sign-in uses.
    void SetAuthKey(std::string key) { account_.authKey = std::move(key); }
    /// Selects an owned hero of the list; anything else is ignored.
    void SetSelectedHero(const std::string& heroId) { account_.SetSelectedHero(heroId); }

    // Sign-in and linking.
    /// Signs in with AuthKey and loads the whole account: title data checks, catalog, player
    /// data, news, best score. Failures: Network, InMaintenance, BelowMinVersion.
    void Login(Callback onSuccess, FailureCallback onFailure);
    void LinkAccountWithCustomAuthkey(const std::string& newAuthkey, Callback onSuccess,
                                      Callback onFailure);
    void LinkAccountWithGameCenterAuthkey(const std::string& newAuthkey, Callback onSuccess,
                                          Callback onFailure);

    // Title data, catalog, inventory, player data, purchases.
    void GetTitleData(Callback onSuccess, FailureCallback onFailure);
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
    template <typename Request, typename Result>
    using Operation = void (backend::BackendService::*)(const Request&, backend::OnSuccess<Result>,
                                                        backend::OnError);

    /// The one way a request goes out: finds the backend, sends, and on an error logs it under
    /// the operation's name and hands the failure on. `onReply` runs only while this manager
    /// lives; a missing backend fails at once as Network.
    template <typename Request, typename Result>
    void Send(const char* operation, Operation<Request, Result> call,
              const std::type_identity_t<Request>& request,
              std::type_identity_t<std::function<void(const Result&)>> onReply,
              FailureCallback onFailure);
    /// The same for callers that do not ask why it failed.
    static FailureCallback AnyFailure(Callback onFailure);

    backend::BackendService* Backend(const char* operation) const;
    void LogFailure(const char* operation, const backend::BackendError& error) const;
    DataPaths* DataFolder() const;
    bool OnEditor() const;
    std::string RandomTail();

    void OnLogin(const backend::LoginResult& result);
    void FinishLogin(std::optional<AccountFailure> failure);
    Refusal CheckTitleData(const std::map<std::string, std::string>& data);
    void Link(bool gameCenter, const std::string& newAuthkey, Callback onSuccess,
              Callback onFailure);
    void Purchase(const std::string& itemId, const std::string& currency, int price,
                  const char* logName, Callback onSuccess, Callback onFailure);

    /// Runs a cloud function; onResult gets its result object.
    void CallCloudFunction(const std::string& functionName, nlohmann::json argument,
                           bool mayNameRevision, const char* logName,
                           std::function<void(const nlohmann::json& result)> onResult,
                           FailureCallback onFailure);
    /// The inventory refresh after a grant: the grant happened whatever the refresh answers.
    void RefreshAfterGrant(const char* operation, Callback then);
    void CompleteAchievement(AchievemenType achievement);

    Routine DownloadNewsImageCoroutine(std::string url, Callback then);
    void LoadBestScore(Callback onSuccess, Callback onFailure);

    AccountState account_;
    int gameStartReports_ = 0;
    bool signedInFully_ = false;
    bool loginRunning_ = false;
    std::vector<std::pair<Callback, FailureCallback>> loginWaiters_;
};

template <typename Request, typename Result>
void ServerNetworkManager::Send(const char* operation, Operation<Request, Result> call,
                                const std::type_identity_t<Request>& request,
                                std::type_identity_t<std::function<void(const Result&)>> onReply,
                                FailureCallback onFailure) {
    backend::BackendService* api = Backend(operation);
    if (!api) {
        if (onFailure) onFailure(AccountFailure::Network);
        return;
    }
    Ref<ServerNetworkManager> self(this);
    (api->*call)(
        request,
        [self, onReply = std::move(onReply)](const Result& result) {
            if (self && onReply) onReply(result);
        },
        [self, operation, onFailure = std::move(onFailure)](const backend::BackendError& error) {
            if (!self) return;
            self->LogFailure(operation, error);
            if (onFailure) onFailure(AccountFailureOf(error));
        });
}

}  // namespace quillet
