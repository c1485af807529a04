// ServerNetworkManager: match reports and rewards (cloud functions), rankings, coupons, the
// display name and the news picture.
#include <algorithm>
#include <limits>

#include "engine/DataPaths.h"
#include "engine/Machine.h"
#include "game/backend/BackendBinding.h"
#include "game/backend/NewsImageCache.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/backend/UtcTime.h"
#include "game/backend/WebRequest.h"
#include "services/backend/wire/CloudFunctionRecords.h"

namespace quillet {

using nlohmann::json;

namespace {

constexpr const char* kBestScore = "score_offline";
constexpr const char* kRating = "mmr_elo";
constexpr const char* kNewsKey = "news.png";

std::string Detail(std::string_view text) {
    return std::string(Log::kDetail) + std::string(text);
}

}  // namespace

// ---- Cloud functions -----------------------------------------------------------------------

void ServerNetworkManager::CallCloudFunction(const std::string& functionName, json argument,
                                             bool mayNameRevision, const char* logName,
                                             std::function<void(const json& result)> onResult,
                                             FailureCallback onFailure) {
    // The shared path of the cloud function calls here: it builds the request, logs the call and
    // hands the reply on. Callers get a result to read or a failure, and never see the request
    // type.
    backend::CloudScriptRequest request;
    request.functionName = functionName;
    request.functionParameter = std::move(argument);
    request.generatePlayStreamEvent = true;
    // A testing revision is named only when the caller allows it, one is set (-1 stands for none)
    // and the game runs in the editor. Otherwise specificRevision is left as the request type sets
    // it. GetLastWeekReward passes false, so it never names a revision.
    if (mayNameRevision && testingCloudScriptRevision != -1 && OnEditor())
        request.specificRevision = testingCloudScriptRevision;
    Ref<ServerNetworkManager> self(this);
    Send(
        logName, &backend::BackendService::ExecuteCloudScript, request,
        [self, logName, onResult = std::move(onResult)](const backend::CloudScriptResult& reply) {
            Log& log = self->machine().log();
            log.Info(logName);
            for (const auto& line : reply.logs) log.Info(Detail(line.message));
            // A result that is not an object, such as null from a function that returns nothing,
            // becomes an empty object, so the callers' lambdas can count on an object.
            onResult(reply.functionResult.is_object() ? reply.functionResult : json::object());
        },
        std::move(onFailure));
}

// Passes then on as the success callback and also calls it from the failure callback, so the
// caller's flow goes on to its own success either way. Code run from then must not take it as
// proof that the balances are fresh.
void ServerNetworkManager::RefreshAfterGrant(const char* operation, Callback then) {
    Ref<ServerNetworkManager> self(this);
    GetInventory(then, [self, operation, then] {
        if (!self) return;
        // The backend granted it already: reporting a failure now would ask for it again.
        self->machine().log().Warningf(
            "ServerNetworkManager.{}: granted, but the inventory could not be refreshed",
            operation);
        if (then) then();
    });
}

void ServerNetworkManager::ReportGameStart(Callback onSuccess, Callback onFailure) {
    // Counted before the request goes out, so the counter holds attempts, including those that
    // fail later.
    ++gameStartReports_;
    const auto request = backend::CloudRequest(backend::GameStartArguments{});
    CallCloudFunction(
        request.functionName, request.functionParameter, true,
        "ServerNetworkManager.ReportGameStart",
        [onSuccess](const json&) {
            if (onSuccess) onSuccess();
        },
        AnyFailure(std::move(onFailure)));
}

void ServerNetworkManager::ReportGameComplete(
    int score, int rank, int playerCount, int enemyElo, int mode,
    std::function<void(const GameCompleteResultData&)> onSuccess, Callback onFailure) {
    // The braces fill the report by position, so this order has to match the one
    // GameReportArguments expects. The other overload does the work.
    ReportGameComplete({score, rank, playerCount, enemyElo, mode}, std::move(onSuccess),
                       AnyFailure(std::move(onFailure)));
}

// Sends the report, copies the answer into a GameCompleteResultData, updates the account, then
// refreshes inventory and player info before onSuccess gets the data. Only a failure of the report
// call itself reaches onFailure.
void ServerNetworkManager::ReportGameComplete(
    const GameReportArguments& report, std::function<void(const GameCompleteResultData&)> onSuccess,
    FailureCallback onFailure) {
    // Copied because report is a reference that may be gone when the answer arrives; the callback
    // captures these two values instead.
    const int score = report.score, rank = report.rank;
    backend::GameCompleteArguments arguments;
    arguments.score = report.score;
    arguments.rank = report.rank;
    arguments.playerCount = report.playerCount;
    arguments.enemyElo = report.enemyElo;
    arguments.mode = report.mode;
    const auto request = backend::CloudRequest(arguments);
    Ref<ServerNetworkManager> self(this);
    CallCloudFunction(
        request.functionName, request.functionParameter, true,
        "ServerNetworkManager.ReportGameComplete",
        [self, score, rank, onSuccess](const json& result) {
            if (!self) return;
            const auto answer = backend::ReadAnswer<backend::GameCompleteAnswer>(result);
            GameCompleteResultData data;
            data.rewardCoin = answer.rewardCoin;
            data.previousLevel = answer.previousLevel;
            data.currentLevel = answer.currentLevel;
            data.reachedMaxLevel = answer.reachedMaxLevel;
            data.requiredEXP = answer.requiredExp;
            data.currentEXP = answer.currentExp;
            data.rewardExp = answer.rewardExp;
            // currentElo is optional in the answer. When it is absent, the result keeps its
            // default and the account's rating below is left alone, so a missing value can't
            // overwrite a known rating.
            data.currentElo = answer.currentElo.value_or(data.currentElo);
            data.rankByElo = answer.rankByElo;
            // The best score only rises here: with 120 stored, a score of 90 leaves 120 and a
            // score of 150 makes it 150.
            self->account_.bestScore = std::max(self->account_.bestScore, score);
            if (answer.currentElo) self->account_.elo = data.currentElo;
            // Ranks 1 to 3 each have their own achievement; any other rank completes none.
            if (rank == 1) self->CompleteAchievement(AchievemenType::RESULT_1);
            if (rank == 2) self->CompleteAchievement(AchievemenType::RESULT_2);
            if (rank == 3) self->CompleteAchievement(AchievemenType::RESULT_3);
            // Balances first, then level and experience; neither can undo the report.
            self->RefreshAfterGrant("ReportGameComplete", [self, data, onSuccess] {
                if (!self) return;
                // Holds a copy of data, so the caller sees the reward and level figures of the
                // report's answer, not those that the refreshes put in the account.
                auto done = [onSuccess, data] {
                    if (onSuccess) onSuccess(data);
                };
                // done is given for both outcomes, so a failed player info request still ends in
                // onSuccess.
                self->GetPlayerInfo(done, done);
            });
        },
        std::move(onFailure));
}

// Opens a box through the cloud function, refreshes the inventory, and only then looks the hero up
// in the account. The order matters: the hero handed to onSuccess is a copy of the account's
// refreshed entry.
void ServerNetworkManager::BoxOpenNormal(
    std::function<void(const HeroModel& hero, bool isNew, int compensation)> onSuccess,
    Callback onFailure) {
    const auto request = backend::CloudRequest(backend::BoxOpenArguments{});
    Ref<ServerNetworkManager> self(this);
    CallCloudFunction(
        request.functionName, request.functionParameter, true, "ServerNetworkManager.BoxOpenNormal",
        [self, onSuccess](const json& result) {
            if (!self) return;
            const auto answer = backend::ReadAnswer<backend::BoxOpenAnswer>(result);
            const bool alreadyOwned = answer.alreadyPossessing;
            // Coins count as compensation only for a hero the player already had: with a
            // rewardCoin of 50, a duplicate reports 50 and a new hero reports 0.
            const int compensation = alreadyOwned ? answer.rewardCoin : 0;
            const std::string itemId = answer.itemId;
            const std::string itemClass = answer.itemClass;
            // Completed before the refresh starts, so it does not depend on how the refresh ends.
            self->CompleteAchievement(AchievemenType::BOX_OPEN);
            self->RefreshAfterGrant("BoxOpenNormal", [self, onSuccess, alreadyOwned, compensation,
                                                      itemId, itemClass] {
                if (!self) return;
                // The hero as the refresh left it, so a new one is already marked new.
                HeroModel hero;
                // The entry is copied at once, so onSuccess gets a hero of its own rather than a
                // pointer into the account.
                if (const HeroModel* known = self->account_.FindHero(itemId)) {
                    hero = *known;
                } else {
                    self->machine().log().Warning("ServerNetworkManager.BoxOpenNormal: " + itemId +
                                                  " is not in the catalog");
                    // For an id the account doesn't know, a minimal hero is built from the answer,
                    // so the caller still has something to show. Its other fields keep their
                    // defaults.
                    hero.heroID = itemId;
                    hero.rank = itemClass;
                    hero.isPossessed = true;
                }
                // Whether the hero is new comes from the answer's flag. The account can't tell at
                // this point, because after the refresh it may list a new hero as owned too.
                if (onSuccess) onSuccess(hero, !alreadyOwned, compensation);
            });
        },
        AnyFailure(std::move(onFailure)));
}

// Asks the backend for the reward and reports the amount it names. The coin balance is not added
// up here; it comes from the inventory refresh that runs before onSuccess.
void ServerNetworkManager::ReceiveDoubleReward(std::function<void(int coins)> onSuccess,
                                               Callback onFailure) {
    const auto request = backend::CloudRequest(backend::DoubleRewardArguments{});
    Ref<ServerNetworkManager> self(this);
    CallCloudFunction(
        request.functionName, request.functionParameter, true,
        "ServerNetworkManager.ReceiveDoubleReward",
        [self, onSuccess](const json& result) {
            if (!self) return;
            self->machine().log().Info(Detail("Result: " + result.dump()));
            const int coins = backend::ReadAnswer<backend::DoubleRewardAnswer>(result).rewardCoin;
            self->RefreshAfterGrant("ReceiveDoubleReward", [onSuccess, coins] {
                if (onSuccess) onSuccess(coins);
            });
        },
        AnyFailure(std::move(onFailure)));
}

// Unlike the other reward calls, this one does not refresh the inventory: it adds the boxes to the
// account itself and calls onSuccess straight away.
void ServerNetworkManager::GetLastWeekReward(
    std::function<void(bool didReceive, int receivedBox, int previousElo)> onSuccess,
    Callback onFailure) {
    const auto request = backend::CloudRequest(backend::WeeklyRewardArguments{});
    Ref<ServerNetworkManager> self(this);
    CallCloudFunction(
        request.functionName, request.functionParameter, false,
        "ServerNetworkManager.GetLastWeekReward",
        [self, onSuccess](const json& result) {
            if (!self) return;
            const auto answer = backend::ReadAnswer<backend::WeeklyRewardAnswer>(result);
            const bool didReceive = answer.didReceive;
            // A negative count becomes 0, so -1 in the answer neither lowers the account's box
            // count nor reaches the caller.
            const int boxes = std::max(0, answer.receivedBox);
            const int previousElo = answer.previousElo;
            self->account_.box += boxes;
            if (onSuccess) onSuccess(didReceive, boxes, previousElo);
        },
        AnyFailure(std::move(onFailure)));
}

// ---- Rankings ------------------------------------------------------------------------------

void ServerNetworkManager::GetLeaderboard(const std::string& statName,
                                          std::function<void(int value)> onSuccess,
                                          Callback onFailure) {
    // Looks up the player's own value for one statistic and hands it to the caller without storing
    // it. LoadBestScore is built on it.
    Ref<ServerNetworkManager> self(this);
    Send(
        "ServerNetworkManager.GetLeaderboard", &backend::BackendService::GetLeaderboardAroundPlayer,
        backend::LeaderboardAroundPlayerRequest{statName, 1},
        [self, onSuccess](const backend::LeaderboardResult& result) {
            const auto* own = self->account_.OwnEntry(result);
            // Without an entry for the player the value is 0, so a caller can't tell a missing
            // entry from a real score of 0.
            if (onSuccess) onSuccess(own ? own->statValue : 0);
        },
        AnyFailure(std::move(onFailure)));
}

// Makes two requests in a row, first the top scores and then the player's own place, and calls
// onSuccess only after both. If the second fails, onFailure runs although the new top scores are
// already in the account.
void ServerNetworkManager::GetLeaderBoardData(Callback onSuccess, Callback onFailure) {
    constexpr const char* kOperation = "ServerNetworkManager.GetLeaderBoardData";
    Ref<ServerNetworkManager> self(this);
    machine().log().Info("Try to get LeaderBoard Data");
    Send(
        kOperation, &backend::BackendService::GetLeaderboard,
        backend::LeaderboardRequest{kBestScore, 0, 20},
        [self, onSuccess, onFailure](const backend::LeaderboardResult& top) {
            Log& log = self->machine().log();
            log.Info("GetLeaderboard data Success");
            self->account_.ApplyTopScores(top);
            log.Info("Try to get LeaderBoard Data");
            self->Send(
                kOperation, &backend::BackendService::GetLeaderboardAroundPlayer,
                backend::LeaderboardAroundPlayerRequest{kBestScore, 1},
                [self, onSuccess](const backend::LeaderboardResult& around) {
                    Log& log = self->machine().log();
                    log.Info("GetLeaderboard data Success");
                    self->account_.ApplyOwnScoreRank(around);
                    // A negative userRank is not logged as a rank, while 0 is. onSuccess runs in
                    // both cases, so callers have to check userRank themselves.
                    if (self->account_.userRank >= 0)
                        log.Info("My Rank Info : " + std::to_string(self->account_.userRank));
                    if (onSuccess) onSuccess();
                },
                AnyFailure(onFailure));
        },
        AnyFailure(onFailure));
}

// Reads the player's rating entry into the account. Callers get no value through onSuccess and
// read the account afterwards.
void ServerNetworkManager::GetLeaderboardElo(Callback onSuccess, Callback onFailure) {
    Ref<ServerNetworkManager> self(this);
    Send(
        "ServerNetworkManager.GetLeaderboardElo",
        &backend::BackendService::GetLeaderboardAroundPlayer,
        backend::LeaderboardAroundPlayerRequest{kRating, 1},
        [self, onSuccess](const backend::LeaderboardResult& result) {
            self->account_.ApplyRating(result, self->machine().log());
            if (onSuccess) onSuccess();
        },
        AnyFailure(std::move(onFailure)));
}

// ---- Coupons and the display name -----------------------------------------------------------

void ServerNetworkManager::RedeemCoupon(const std::string& code, Callback onSuccess,
                                        Callback onFailure) {
    // The content of the result is ignored and the account is not touched, so a caller that wants
    // to show what the coupon granted has to refresh the inventory itself.
    Ref<ServerNetworkManager> self(this);
    Send(
        "ServerNetworkManager.RedeemCoupon", &backend::BackendService::RedeemCoupon,
        backend::RedeemCouponRequest{code},
        [self, onSuccess](const backend::RedeemCouponResult&) {
            self->machine().log().Info("ServerNetworkManager.RedeemCoupon");
            if (onSuccess) onSuccess();
        },
        AnyFailure(std::move(onFailure)));
}

// Sets the new name in the account before the backend has agreed, then either takes over the name
// the backend returns or goes back to the previous one.
void ServerNetworkManager::SetPlayerName(const std::string& nickNameToUse, Callback onSuccess,
                                         Callback onFailure) {
    constexpr const char* kOperation = "ServerNetworkManager.SetName";
    // Checked before the account changes, so without a backend the old name simply stays and there
    // is nothing to undo.
    if (!Backend(kOperation)) {
        if (onFailure) onFailure();
        return;
    }
    // A new tail at every change keeps equal names apart.
    const std::string previous = account_.nickName;
    // The player's text comes first, then "#" and the tail: "Ann" is sent as "Ann#" followed by
    // the random part.
    const std::string wanted = nickNameToUse + "#" + RandomTail();
    // Visible at once to code that reads the account. The failure callback restores previous only
    // while the name is still wanted, so a late failure can't undo a newer change.
    account_.nickName = wanted;
    Ref<ServerNetworkManager> self(this);
    Send(
        kOperation, &backend::BackendService::UpdateUserTitleDisplayName,
        backend::DisplayNameRequest{wanted},
        [self, onSuccess](const backend::DisplayNameResult& result) {
            // The backend's version of the name wins if it differs from the one sent; an empty one
            // is ignored and wanted stays.
            if (!result.displayName.empty()) self->account_.nickName = result.displayName;
            self->machine().log().Info("ServerNetworkManager.SetName");
            self->machine().log().Info(Detail("nickname: " + self->account_.nickName));
            if (onSuccess) onSuccess();
        },
        [self, onFailure, previous, wanted](AccountFailure) {
            // The backend kept the old name, and so does the account: rooms go by it.
            if (self->account_.nickName == wanted) self->account_.nickName = previous;
            if (onFailure) onFailure();
        });
}

// ---- News ----------------------------------------------------------------------------------

void ServerNetworkManager::LoadBestScore(Callback onSuccess, Callback onFailure) {
    Ref<ServerNetworkManager> self(this);
    GetLeaderboard(
        kBestScore,
        [self, onSuccess](int value) {
            if (!self) return;
            // Replaces the stored value, unlike ReportGameComplete, which only raises it. With no
            // leaderboard entry this sets 0.
            self->account_.bestScore = value;
            self->machine().log().Info(Detail("Best score: " + std::to_string(value)));
            if (onSuccess) onSuccess();
        },
        std::move(onFailure));
}

// Fetches the news picture if there is one, then loads the best score. onSuccess therefore means
// that the best score was read and says nothing about the picture.
void ServerNetworkManager::GetNewsImage(Callback onSuccess, Callback onFailure) {
    // A newsVersion of -1 skips the picture and goes straight to the best score.
    if (account_.newsVersion == -1)
        return LoadBestScore(std::move(onSuccess), std::move(onFailure));
    Ref<ServerNetworkManager> self(this);
    Send(
        "ServerNetworkManager.GetNewsImage", &backend::BackendService::GetContentDownloadUrl,
        backend::ContentUrlRequest{kNewsKey},
        [self, onSuccess, onFailure](const backend::ContentUrlResult& result) {
            Callback then = [self, onSuccess, onFailure] {
                if (self) self->LoadBestScore(onSuccess, onFailure);
            };
            // A started routine calls then itself at its end. If it can't be started, then is
            // called here, so the best score is still loaded.
            if (!self->StartRoutine(self->DownloadNewsImageCoroutine(result.url, then))) then();
        },
        AnyFailure(onFailure));
}

// Tries the cached file first and downloads only if that gives no picture. url and then are taken
// by value so that the coroutine frame owns them across the waits; references could dangle by
// then.
Routine ServerNetworkManager::DownloadNewsImageCoroutine(std::string url, Callback then) {
    // The request is held by the frame, and the waits see it through a plain pointer: GCC 12
    // mishandles the lifetime of temporaries with owning captures inside a co_await.
    Log& log = machine().log();
    std::optional<std::filesystem::path> cacheFile;
    // The reason logged if the picture can't be kept. This text stands when there is no data
    // folder; otherwise FileFor gets the string to fill in.
    std::string why = "no data folder";
    std::shared_ptr<WebRequest> request;
    bool cached = false;
    // The download answers through the machine's callback queue, drained every frame.
    std::weak_ptr<backend::CallbackQueue> answers;
    // Without a binding the queue pointer stays empty. WebRequest then ends an HTTP download at
    // once with an error, so the wait below does not hang, while file addresses can still be read.
    if (BackendBinding* binding = BackendBinding::Of(machine())) answers = binding->weakQueue();

    if (const DataPaths* folder = DataFolder())
        cacheFile = NewsImageCache::FileFor(*folder, account_.newsVersion, why);
    if (cacheFile) {
        request = WebRequest::Get(NewsImageCache::FileUrl(*cacheFile), answers);
        const WebRequest* reading = request.get();
        co_await Until([reading] { return reading->done(); });
        // A file that is missing, unreadable or not a picture counts as not cached, so a damaged
        // file leads to a new download.
        cached = request->response().ok && NewsImageCache::IsPicture(request->response().body);
    }
    if (cached) {
        log.Info("DownloadNewsImageCoroutine: Cache exists.");
        account_.newsTexture = request->response().body;
    } else {
        log.Info("DownloadNewsImageCoroutine: Cache does not exist.");
        log.Info("DownloadNewsImageCoroutine: Download image from: " + url);
        // Replaces the finished cache request. The old plain pointer is not used after this, and
        // the new wait takes its own.
        request = WebRequest::Get(url, answers);
        const WebRequest* downloading = request.get();
        co_await Until([downloading] { return downloading->done(); });
        if (request->response().ok && NewsImageCache::IsPicture(request->response().body)) {
            // Set before the attempt to store it, so a picture that can't be kept on the device is
            // still available for this run.
            account_.newsTexture = request->response().body;
            if (!cacheFile)
                log.Warning("DownloadNewsImageCoroutine: not kept on the device: " + why);
            else if (auto error = NewsImageCache::Store(*cacheFile, account_.newsTexture))
                log.Warning("DownloadNewsImageCoroutine: not kept on the device: " + *error);
        } else {
            // An error page is neither shown nor kept, so the next sign-in tries again.
            account_.newsTexture.clear();
            // Tells two cases apart: the request succeeded but its body is no picture, or the
            // request failed and its own error is logged.
            log.Warning("DownloadNewsImageCoroutine: no news picture: " +
                        (request->response().ok ? std::string("not a PNG picture")
                                                : request->response().error));
        }
    }
    // Reached with or without a picture, so trouble with the news never keeps the best score from
    // loading.
    then();
}

}  // namespace quillet
