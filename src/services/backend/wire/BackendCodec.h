#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "services/backend/wire/BackendErrors.h"
#include "services/backend/wire/BackendFields.h"
#include "services/backend/wire/BackendRecords.h"

namespace quillet::backend {

/// Each request type names its operation (the path is "/Client/" + name), its result type and
/// whether it is a sign-in (which takes the TitleId and answers a ticket).
template <typename Request>
struct Operation;

#define QUILLET_BACKEND_OPERATION(RequestType, ResultType, OperationName, IsSignIn) \
    template <>                                                                     \
    struct Operation<RequestType> {                                                 \
        using Result = ResultType;                                                  \
        static constexpr std::string_view name = OperationName;                     \
        static constexpr bool signIn = IsSignIn;                                    \
    };

QUILLET_BACKEND_OPERATION(LoginWithCustomIdRequest, LoginResult, "LoginWithCustomID", true)
QUILLET_BACKEND_OPERATION(LoginWithAndroidDeviceIdRequest, LoginResult, "LoginWithAndroidDeviceID",
                          true)
QUILLET_BACKEND_OPERATION(LinkCustomIdRequest, EmptyResult, "LinkCustomID", false)
QUILLET_BACKEND_OPERATION(LinkGameCenterAccountRequest, EmptyResult, "LinkGameCenterAccount", false)
QUILLET_BACKEND_OPERATION(DisplayNameRequest, DisplayNameResult, "UpdateUserTitleDisplayName",
                          false)
QUILLET_BACKEND_OPERATION(TitleDataRequest, TitleDataResult, "GetTitleData", false)
QUILLET_BACKEND_OPERATION(UserDataRequest, UserDataResult, "GetUserReadOnlyData", false)
QUILLET_BACKEND_OPERATION(CatalogRequest, CatalogResult, "GetCatalogItems", false)
QUILLET_BACKEND_OPERATION(InventoryRequest, InventoryResult, "GetUserInventory", false)
QUILLET_BACKEND_OPERATION(PurchaseRequest, PurchaseResult, "PurchaseItem", false)
QUILLET_BACKEND_OPERATION(RedeemCouponRequest, RedeemCouponResult, "RedeemCoupon", false)
QUILLET_BACKEND_OPERATION(LeaderboardRequest, LeaderboardResult, "GetLeaderboard", false)
QUILLET_BACKEND_OPERATION(LeaderboardAroundPlayerRequest, LeaderboardResult,
                          "GetLeaderboardAroundPlayer", false)
QUILLET_BACKEND_OPERATION(CloudScriptRequest, CloudScriptResult, "ExecuteCloudScript", false)
QUILLET_BACKEND_OPERATION(ContentUrlRequest, ContentUrlResult, "GetContentDownloadUrl", false)

#undef QUILLET_BACKEND_OPERATION

/// A request's body, from the request's own field description.
template <typename Request>
nlohmann::json RequestBody(const Request& request) {
    return WriteFields(request);
}

/// Result records from a reply's "data". A field of the wrong type fails with a message naming
/// it; a missing field keeps the record's default.
using DecodeError = std::optional<std::string>;
DecodeError FromJson(const nlohmann::json& data, LoginResult& out);
DecodeError FromJson(const nlohmann::json& data, EmptyResult& out);
DecodeError FromJson(const nlohmann::json& data, DisplayNameResult& out);
DecodeError FromJson(const nlohmann::json& data, TitleDataResult& out);
DecodeError FromJson(const nlohmann::json& data, UserDataResult& out);
DecodeError FromJson(const nlohmann::json& data, CatalogResult& out);
DecodeError FromJson(const nlohmann::json& data, InventoryResult& out);
DecodeError FromJson(const nlohmann::json& data, PurchaseResult& out);
DecodeError FromJson(const nlohmann::json& data, RedeemCouponResult& out);
DecodeError FromJson(const nlohmann::json& data, LeaderboardResult& out);
DecodeError FromJson(const nlohmann::json& data, CloudScriptResult& out);
DecodeError FromJson(const nlohmann::json& data, ContentUrlResult& out);

/// The records the server writes; the client's decoders read exactly these shapes.
nlohmann::json ToJson(const ItemInstance& item);
nlohmann::json ToJson(const CatalogItem& item);
nlohmann::json ToJson(const CurrencyRecharge& recharge);
DecodeError FromJson(const nlohmann::json& j, ItemInstance& out);
DecodeError FromJson(const nlohmann::json& j, CatalogItem& out);

/// A reply: its data on success, else the error the envelope (or its absence) describes.
struct Reply {
    std::optional<nlohmann::json> data;
    std::optional<BackendError> error;
};
/// Reads a reply of the given HTTP status. retryAfterHeader is the Retry-After header's value.
Reply ReadReply(int httpStatus, std::string_view body, std::optional<int> retryAfterHeader = {});
Reply ReadReply(int httpStatus, const nlohmann::json& body,
                std::optional<int> retryAfterHeader = {});

/// The envelopes the server sends.
nlohmann::json SuccessEnvelope(nlohmann::json data);
nlohmann::json ErrorEnvelope(const BackendError& error);

/// A cloud function's data.Error, if it answered one: the client treats it as a failure.
std::optional<BackendError> CloudScriptRefusal(const nlohmann::json& data);

}  // namespace quillet::backend
