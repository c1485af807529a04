/*
 * Declares a backend service that stands in front of another one and keeps a script and a record
 * by operation name. Tests fill the script beforehand with FailNext and the edit functions, and
 * read the record afterwards through Calls, TotalCalls and cloudScripts. The service calls meet in
 * Forward, which uses up scripted failures, applies edits and otherwise leaves the work to the
 * inner service.
 */
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "services/backend/BackendService.h"
#include "services/backend/CallbackQueue.h"

namespace quillet::test {

/// Sits between the account and a real backend client: counts calls, fails chosen calls
/// without reaching the server, and edits chosen answers, for the cases a real server does
/// not produce on its own.
class ScriptedBackend final : public backend::BackendService {
public:
    // Both are kept by reference and must outlive this object. The queue should be the one the
    // test runs, since scripted failures are delivered through it.
    ScriptedBackend(backend::BackendService& inner, backend::CallbackQueue& queue)
        : inner_(inner), queue_(queue) {}

    /// The next `times` calls of the operation ("GetUserInventory", ...) fail as if the
    /// connection had dropped.
    void FailNext(const std::string& operation, int times = 1) { failures_[operation] += times; }
    // Uses find, not operator[], so asking adds no entry and the method can be const. An operation
    // that was never called gives 0, and so does a misspelled name.
    int Calls(const std::string& operation) const {
        auto it = calls_.find(operation);
        return it == calls_.end() ? 0 : it->second;
    }
    int TotalCalls() const;

    /// Every cloud-function request, in order.
    std::vector<backend::CloudScriptRequest> cloudScripts;
    // Empty by default, which leaves answers as they came. The function is picked up when the
    // request is made, so set it before the call.
    std::function<void(backend::CatalogResult&)> editCatalog;
    std::function<void(backend::InventoryResult&)> editInventory;
    // Applies to GetLeaderboardAroundPlayer but not to GetLeaderboard, though both answer with a
    // LeaderboardResult.
    std::function<void(backend::LeaderboardResult&)> editAroundPlayer;

    // These three go straight to the inner service: they are not counted, and FailNext has no
    // effect on them.
    bool IsSignedIn() const override { return inner_.IsSignedIn(); }
    std::string PlayerId() const override { return inner_.PlayerId(); }
    void SignOut() override { inner_.SignOut(); }

    void LoginWithCustomId(const backend::LoginWithCustomIdRequest& r,
                           backend::OnSuccess<backend::LoginResult> ok,
                           backend::OnError error) override;
    void LoginWithAndroidDeviceId(const backend::LoginWithAndroidDeviceIdRequest& r,
                                  backend::OnSuccess<backend::LoginResult> ok,
                                  backend::OnError error) override;
    void LinkCustomId(const backend::LinkCustomIdRequest& r,
                      backend::OnSuccess<backend::EmptyResult> ok, backend::OnError error) override;
    void LinkGameCenterAccount(const backend::LinkGameCenterAccountRequest& r,
                               backend::OnSuccess<backend::EmptyResult> ok,
                               backend::OnError error) override;
    void UpdateUserTitleDisplayName(const backend::DisplayNameRequest& r,
                                    backend::OnSuccess<backend::DisplayNameResult> ok,
                                    backend::OnError error) override;
    void GetTitleData(const backend::TitleDataRequest& r,
                      backend::OnSuccess<backend::TitleDataResult> ok,
                      backend::OnError error) override;
    void GetUserReadOnlyData(const backend::UserDataRequest& r,
                             backend::OnSuccess<backend::UserDataResult> ok,
                             backend::OnError error) override;
    void GetCatalogItems(const backend::CatalogRequest& r,
                         backend::OnSuccess<backend::CatalogResult> ok,
                         backend::OnError error) override;
    void GetUserInventory(const backend::InventoryRequest& r,
                          backend::OnSuccess<backend::InventoryResult> ok,
                          backend::OnError error) override;
    void PurchaseItem(const backend::PurchaseRequest& r,
                      backend::OnSuccess<backend::PurchaseResult> ok,
                      backend::OnError error) override;
    void RedeemCoupon(const backend::RedeemCouponRequest& r,
                      backend::OnSuccess<backend::RedeemCouponResult> ok,
                      backend::OnError error) override;
    void GetLeaderboard(const backend::LeaderboardRequest& r,
                        backend::OnSuccess<backend::LeaderboardResult> ok,
                        backend::OnError error) override;
    void GetLeaderboardAroundPlayer(const backend::LeaderboardAroundPlayerRequest& r,
                                    backend::OnSuccess<backend::LeaderboardResult> ok,
                                    backend::OnError error) override;
    void ExecuteCloudScript(const backend::CloudScriptRequest& r,
                            backend::OnSuccess<backend::CloudScriptResult> ok,
                            backend::OnError error) override;
    void GetContentDownloadUrl(const backend::ContentUrlRequest& r,
                               backend::OnSuccess<backend::ContentUrlResult> ok,
                               backend::OnError error) override;

private:
    // The body is in the .cpp, so calls to it belong there, beside the overrides. Result is
    // deduced from ok; call is a pointer to a BackendService method, and calling it on inner_
    // still picks the inner class's override.
    template <typename Request, typename Result, typename Call>
    void Forward(const char* operation, const Request& request, backend::OnSuccess<Result> ok,
                 backend::OnError error, Call call,
                 const std::function<void(Result&)>* edit = nullptr);

    backend::BackendService& inner_;
    backend::CallbackQueue& queue_;
    // Failures still to come, by operation. FailNext adds to the number: calls with 1 and 2 leave
    // 3, and a failed call takes one off.
    std::map<std::string, int> failures_;
    std::map<std::string, int> calls_;
};

}  // namespace quillet::test
