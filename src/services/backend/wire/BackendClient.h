/*
 * Offers one typed asynchronous method per backend operation, all funnelled through a single
 * private template that encodes, sends and arranges delivery. A successful login fills the shared
 * session, and later calls take their ticket from it. Signing out or a refused ticket empties it
 * again.
 */
#pragma once

#include <memory>
#include <string>

#include "services/backend/BackendService.h"
#include "services/backend/CallbackQueue.h"
#include "services/backend/wire/BackendCodec.h"
#include "services/backend/wire/BackendTransport.h"

namespace quillet::backend {

/// BackendService over any transport: encodes requests, keeps the session ticket, reads the
/// replies and hands every callback to the callback queue, so it runs on the main thread during
/// the next drain and never inside the call. The queue must outlive this object; callbacks of
/// requests still in flight when it is destroyed are dropped.
class BackendClient : public BackendService {
public:
    // Takes ownership of the transport, which must not be null because Call uses it unchecked. The
    // title id is written into sign-in requests only.
    BackendClient(std::string titleId, CallbackQueue& queue,
                  std::unique_ptr<BackendTransport> transport);
    ~BackendClient() override;
    // Not copyable: the transport has a single owner, and a copy would share the session through
    // its pointer.
    BackendClient(const BackendClient&) = delete;
    BackendClient& operator=(const BackendClient&) = delete;

    bool IsSignedIn() const override;
    // Empty until a login reply has been delivered, and again after the session is cleared.
    std::string PlayerId() const override;
    // Takes effect at once and has no callback, since no request is made.
    void SignOut() override;

    // Like the Android login, this works without a ticket. Every other operation reports
    // NotAuthenticated through the queue when there is none.
    void LoginWithCustomId(const LoginWithCustomIdRequest& request,
                           OnSuccess<LoginResult> onSuccess, OnError onError) override;
    void LoginWithAndroidDeviceId(const LoginWithAndroidDeviceIdRequest& request,
                                  OnSuccess<LoginResult> onSuccess, OnError onError) override;
    // EmptyResult carries no fields, so onSuccess only tells that the server accepted the link.
    void LinkCustomId(const LinkCustomIdRequest& request, OnSuccess<EmptyResult> onSuccess,
                      OnError onError) override;
    void LinkGameCenterAccount(const LinkGameCenterAccountRequest& request,
                               OnSuccess<EmptyResult> onSuccess, OnError onError) override;
    void UpdateUserTitleDisplayName(const DisplayNameRequest& request,
                                    OnSuccess<DisplayNameResult> onSuccess,
                                    OnError onError) override;
    void GetTitleData(const TitleDataRequest& request, OnSuccess<TitleDataResult> onSuccess,
                      OnError onError) override;
    void GetUserReadOnlyData(const UserDataRequest& request, OnSuccess<UserDataResult> onSuccess,
                             OnError onError) override;
    void GetCatalogItems(const CatalogRequest& request, OnSuccess<CatalogResult> onSuccess,
                         OnError onError) override;
    void GetUserInventory(const InventoryRequest& request, OnSuccess<InventoryResult> onSuccess,
                          OnError onError) override;
    void PurchaseItem(const PurchaseRequest& request, OnSuccess<PurchaseResult> onSuccess,
                      OnError onError) override;
    void RedeemCoupon(const RedeemCouponRequest& request, OnSuccess<RedeemCouponResult> onSuccess,
                      OnError onError) override;
    void GetLeaderboard(const LeaderboardRequest& request, OnSuccess<LeaderboardResult> onSuccess,
                        OnError onError) override;
    void GetLeaderboardAroundPlayer(const LeaderboardAroundPlayerRequest& request,
                                    OnSuccess<LeaderboardResult> onSuccess,
                                    OnError onError) override;
    // A function that answers data.Error ends in onError with kind CloudScriptRefused.
    void ExecuteCloudScript(const CloudScriptRequest& request,
                            OnSuccess<CloudScriptResult> onSuccess, OnError onError) override;
    void GetContentDownloadUrl(const ContentUrlRequest& request,
                               OnSuccess<ContentUrlResult> onSuccess, OnError onError) override;

    // What a login leaves behind. It is public so that the file-local delivery function in the
    // source file can name it. An empty ticket means signed out.
    struct Session {
        std::string ticket;
        std::string playerId;
    };

private:
    // Defined in the source file, so it can be instantiated only there, where each operation calls
    // it with its own request type.
    template <typename Request>
    void Call(const Request& request, OnSuccess<typename Operation<Request>::Result> onSuccess,
              OnError onError);

    std::string titleId_;
    // Held by reference; closures sent to the transport carry its address, so it must not move.
    CallbackQueue& queue_;
    std::shared_ptr<Session> session_;  // main thread only; replies hold it weakly
    // Declared last, so it would be destroyed before the session even without the explicit reset
    // in the destructor.
    std::unique_ptr<BackendTransport> transport_;
};

}  // namespace quillet::backend
