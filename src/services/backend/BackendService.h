#pragma once

#include <functional>

#include "services/backend/wire/BackendErrors.h"
#include "services/backend/wire/BackendRecords.h"

namespace quillet::backend {

template <typename Result>
using OnSuccess = std::function<void(const Result&)>;
using OnError = std::function<void(const BackendError&)>;

/// The backend as the game sees it: one asynchronous call per operation. Every call returns at
/// once; exactly one of its callbacks runs later, on the main thread, when the machine drains
/// its callback queue. Empty callbacks are allowed. Calls that need a session fail with
/// NotAuthenticated (through onError) until a sign-in has succeeded.
class BackendService {
public:
    virtual ~BackendService() = default;

    /// Whether a sign-in succeeded and its ticket has not been refused since.
    virtual bool IsSignedIn() const = 0;
    /// The signed-in player's id; empty when signed out.
    virtual std::string PlayerId() const = 0;
    /// Forgets the session (the server's ticket simply expires).
    virtual void SignOut() = 0;

    virtual void LoginWithCustomId(const LoginWithCustomIdRequest& request,
                                   OnSuccess<LoginResult> onSuccess, OnError onError) = 0;
    virtual void LoginWithAndroidDeviceId(const LoginWithAndroidDeviceIdRequest& request,
                                          OnSuccess<LoginResult> onSuccess, OnError onError) = 0;
    virtual void LinkCustomId(const LinkCustomIdRequest& request, OnSuccess<EmptyResult> onSuccess,
                              OnError onError) = 0;
    virtual void LinkGameCenterAccount(const LinkGameCenterAccountRequest& request,
                                       OnSuccess<EmptyResult> onSuccess, OnError onError) = 0;
    virtual void UpdateUserTitleDisplayName(const DisplayNameRequest& request,
                                            OnSuccess<DisplayNameResult> onSuccess,
                                            OnError onError) = 0;
    virtual void GetTitleData(const TitleDataRequest& request, OnSuccess<TitleDataResult> onSuccess,
                              OnError onError) = 0;
    virtual void GetUserReadOnlyData(const UserDataRequest& request,
                                     OnSuccess<UserDataResult> onSuccess, OnError onError) = 0;
    virtual void GetCatalogItems(const CatalogRequest& request, OnSuccess<CatalogResult> onSuccess,
                                 OnError onError) = 0;
    virtual void GetUserInventory(const InventoryRequest& request,
                                  OnSuccess<InventoryResult> onSuccess, OnError onError) = 0;
    virtual void PurchaseItem(const PurchaseRequest& request, OnSuccess<PurchaseResult> onSuccess,
                              OnError onError) = 0;
    virtual void RedeemCoupon(const RedeemCouponRequest& request,
                              OnSuccess<RedeemCouponResult> onSuccess, OnError onError) = 0;
    virtual void GetLeaderboard(const LeaderboardRequest& request,
                                OnSuccess<LeaderboardResult> onSuccess, OnError onError) = 0;
    virtual void GetLeaderboardAroundPlayer(const LeaderboardAroundPlayerRequest& request,
                                            OnSuccess<LeaderboardResult> onSuccess,
                                            OnError onError) = 0;
    /// A cloud function that refuses (data.Error) ends in onError with kind CloudScriptRefused,
    /// the function's error name and message.
    virtual void ExecuteCloudScript(const CloudScriptRequest& request,
                                    OnSuccess<CloudScriptResult> onSuccess, OnError onError) = 0;
    virtual void GetContentDownloadUrl(const ContentUrlRequest& request,
                                       OnSuccess<ContentUrlResult> onSuccess, OnError onError) = 0;
};

}  // namespace quillet::backend
