#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/backend/inprocess/InProcessBackend.h"
#include "services/backend/BackendService.h"
#include "services/backend/CallbackQueue.h"

namespace quillet::backend::test {

/// A settable clock for servers under test.
struct FakeClock {
    std::shared_ptr<std::atomic<long long>> now =
        std::make_shared<std::atomic<long long>>(1'714'953'600'000LL);  // 2024-05-06T00:00Z
    backendd::WallClock AsWallClock() const {
        auto shared = now;
        return [shared] { return shared->load(); };
    }
    void Advance(long long ms) { *now += ms; }
};

/// The result of one call: which callback ran and with what.
template <typename Result>
struct Outcome {
    bool done = false;
    std::optional<Result> result;
    std::optional<BackendError> error;

    OnSuccess<Result> Success() {
        return [this](const Result& r) {
            done = true;
            result = r;
        };
    }
    OnError Failure() {
        return [this](const BackendError& e) {
            done = true;
            error = e;
        };
    }
};

/// Drains the queue until `done` or the time runs out (for the HTTP worker thread).
bool DrainUntil(CallbackQueue& queue, const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

/// An in-memory server seeded from the source tree's content/backend.
std::unique_ptr<backendd::InProcessServer> MakeServer(const FakeClock& clock);

/// A client whose calls are counted until their answer has run or been dropped, so a test can
/// wait for every call it made, whichever thread answers them.
class CountedBackend final : public BackendService {
public:
    CountedBackend(std::unique_ptr<BackendService> inner, std::shared_ptr<std::atomic<int>> open)
        : inner_(std::move(inner)), open_(std::move(open)) {}

    bool IsSignedIn() const override { return inner_->IsSignedIn(); }
    std::string PlayerId() const override { return inner_->PlayerId(); }
    void SignOut() override { inner_->SignOut(); }

#define QUILLET_COUNTED(Method, Request, Result)                                                 \
    void Method(const Request& request, OnSuccess<Result> onSuccess, OnError onError) override { \
        auto guard = Guard();                                                                    \
        inner_->Method(                                                                          \
            request,                                                                             \
            [guard, onSuccess = std::move(onSuccess)](const Result& r) {                         \
                if (onSuccess) onSuccess(r);                                                     \
            },                                                                                   \
            [guard, onError = std::move(onError)](const BackendError& e) {                       \
                if (onError) onError(e);                                                         \
            });                                                                                  \
    }
    QUILLET_COUNTED(LoginWithCustomId, LoginWithCustomIdRequest, LoginResult)
    QUILLET_COUNTED(LoginWithAndroidDeviceId, LoginWithAndroidDeviceIdRequest, LoginResult)
    QUILLET_COUNTED(LinkCustomId, LinkCustomIdRequest, EmptyResult)
    QUILLET_COUNTED(LinkGameCenterAccount, LinkGameCenterAccountRequest, EmptyResult)
    QUILLET_COUNTED(UpdateUserTitleDisplayName, DisplayNameRequest, DisplayNameResult)
    QUILLET_COUNTED(GetTitleData, TitleDataRequest, TitleDataResult)
    QUILLET_COUNTED(GetUserReadOnlyData, UserDataRequest, UserDataResult)
    QUILLET_COUNTED(GetCatalogItems, CatalogRequest, CatalogResult)
    QUILLET_COUNTED(GetUserInventory, InventoryRequest, InventoryResult)
    QUILLET_COUNTED(PurchaseItem, PurchaseRequest, PurchaseResult)
    QUILLET_COUNTED(RedeemCoupon, RedeemCouponRequest, RedeemCouponResult)
    QUILLET_COUNTED(GetLeaderboard, LeaderboardRequest, LeaderboardResult)
    QUILLET_COUNTED(GetLeaderboardAroundPlayer, LeaderboardAroundPlayerRequest, LeaderboardResult)
    QUILLET_COUNTED(ExecuteCloudScript, CloudScriptRequest, CloudScriptResult)
    QUILLET_COUNTED(GetContentDownloadUrl, ContentUrlRequest, ContentUrlResult)
#undef QUILLET_COUNTED

private:
    /// Alive while either callback of one call is: counts the call as open.
    std::shared_ptr<void> Guard() {
        ++*open_;
        auto open = open_;
        return std::shared_ptr<void>(nullptr, [open](void*) { --*open; });
    }

    std::unique_ptr<BackendService> inner_;
    std::shared_ptr<std::atomic<int>> open_;
};

/// Signs in with a custom id through the service and drains until the reply arrived.
LoginResult SignIn(BackendService& backend, CallbackQueue& queue, const std::string& customId);

}  // namespace quillet::backend::test
