/*
 * Passes backend operations on to an inner service through one shared template where a test can
 * interfere. The operation methods hand Forward a key, the caller's callbacks and a pointer to the
 * matching service method. Forward counts the call, then either posts a scripted failure to the
 * queue or sends the request on. For three operations it also gets an editor that can alter a
 * successful answer before the caller sees it.
 */
#include "ScriptedBackend.h"

namespace quillet::test {

using namespace backend;

// Scripted failures are in the sum too, since Forward counts before it decides. Two catalog calls,
// one of them failed, and one login give 3.
int ScriptedBackend::TotalCalls() const {
    int total = 0;
    for (const auto& [name, count] : calls_) total += count;
    return total;
}

template <typename Request, typename Result, typename Call>
void ScriptedBackend::Forward(const char* operation, const Request& request, OnSuccess<Result> ok,
                              OnError error, Call call, const std::function<void(Result&)>* edit) {
    ++calls_[operation];
    // operator[] adds a zero entry for an operation nobody scripted, which reads as no failure
    // due. With 2 left, two calls fail and the third goes through.
    if (int& left = failures_[operation]; left > 0) {
        --left;
        // The failure goes through the queue, not straight back inside the call. The lambda owns a
        // copy of error because this frame may be gone when it runs.
        queue_.Post([error] {
            if (error) error(BackendError::Make(ErrorKind::ConnectionFailed, "scripted failure"));
        });
        return;
    }
    // edit is null for operations without an editor, and *edit is empty when the test set none.
    // The new ok copies the old one before replacing it, and copies the editor as well, so
    // changing the member later leaves requests already sent untouched.
    if (edit && *edit)
        ok = [ok, change = *edit](const Result& result) {
            // The answer arrives const, so the editor works on a copy.
            Result changed = result;
            change(changed);
            if (ok) ok(changed);
        };
    (inner_.*call)(request, std::move(ok), std::move(error));
}

// The keys given to Forward are what FailNext and Calls look up, letter for letter: this one ends
// in "ID" while the method ends in "Id".
void ScriptedBackend::LoginWithCustomId(const LoginWithCustomIdRequest& r,
                                        OnSuccess<LoginResult> ok, OnError error) {
    Forward("LoginWithCustomID", r, ok, error, &BackendService::LoginWithCustomId);
}
void ScriptedBackend::LoginWithAndroidDeviceId(const LoginWithAndroidDeviceIdRequest& r,
                                               OnSuccess<LoginResult> ok, OnError error) {
    Forward("LoginWithAndroidDeviceID", r, ok, error, &BackendService::LoginWithAndroidDeviceId);
}
void ScriptedBackend::LinkCustomId(const LinkCustomIdRequest& r, OnSuccess<EmptyResult> ok,
                                   OnError error) {
    Forward("LinkCustomID", r, ok, error, &BackendService::LinkCustomId);
}
void ScriptedBackend::LinkGameCenterAccount(const LinkGameCenterAccountRequest& r,
                                            OnSuccess<EmptyResult> ok, OnError error) {
    Forward("LinkGameCenterAccount", r, ok, error, &BackendService::LinkGameCenterAccount);
}
void ScriptedBackend::UpdateUserTitleDisplayName(const DisplayNameRequest& r,
                                                 OnSuccess<DisplayNameResult> ok, OnError error) {
    Forward("UpdateUserTitleDisplayName", r, ok, error,
            &BackendService::UpdateUserTitleDisplayName);
}
void ScriptedBackend::GetTitleData(const TitleDataRequest& r, OnSuccess<TitleDataResult> ok,
                                   OnError error) {
    Forward("GetTitleData", r, ok, error, &BackendService::GetTitleData);
}
void ScriptedBackend::GetUserReadOnlyData(const UserDataRequest& r, OnSuccess<UserDataResult> ok,
                                          OnError error) {
    Forward("GetUserReadOnlyData", r, ok, error, &BackendService::GetUserReadOnlyData);
}
void ScriptedBackend::GetCatalogItems(const CatalogRequest& r, OnSuccess<CatalogResult> ok,
                                      OnError error) {
    Forward("GetCatalogItems", r, ok, error, &BackendService::GetCatalogItems, &editCatalog);
}
void ScriptedBackend::GetUserInventory(const InventoryRequest& r, OnSuccess<InventoryResult> ok,
                                       OnError error) {
    Forward("GetUserInventory", r, ok, error, &BackendService::GetUserInventory, &editInventory);
}
void ScriptedBackend::PurchaseItem(const PurchaseRequest& r, OnSuccess<PurchaseResult> ok,
                                   OnError error) {
    Forward("PurchaseItem", r, ok, error, &BackendService::PurchaseItem);
}
void ScriptedBackend::RedeemCoupon(const RedeemCouponRequest& r, OnSuccess<RedeemCouponResult> ok,
                                   OnError error) {
    Forward("RedeemCoupon", r, ok, error, &BackendService::RedeemCoupon);
}
void ScriptedBackend::GetLeaderboard(const LeaderboardRequest& r, OnSuccess<LeaderboardResult> ok,
                                     OnError error) {
    Forward("GetLeaderboard", r, ok, error, &BackendService::GetLeaderboard);
}
void ScriptedBackend::GetLeaderboardAroundPlayer(const LeaderboardAroundPlayerRequest& r,
                                                 OnSuccess<LeaderboardResult> ok, OnError error) {
    Forward("GetLeaderboardAroundPlayer", r, ok, error, &BackendService::GetLeaderboardAroundPlayer,
            &editAroundPlayer);
}
void ScriptedBackend::ExecuteCloudScript(const CloudScriptRequest& r,
                                         OnSuccess<CloudScriptResult> ok, OnError error) {
    // Recorded before Forward, so a request that is scripted to fail is kept as well.
    cloudScripts.push_back(r);
    Forward("ExecuteCloudScript", r, ok, error, &BackendService::ExecuteCloudScript);
}
void ScriptedBackend::GetContentDownloadUrl(const ContentUrlRequest& r,
                                            OnSuccess<ContentUrlResult> ok, OnError error) {
    Forward("GetContentDownloadUrl", r, ok, error, &BackendService::GetContentDownloadUrl);
}

}  // namespace quillet::test
