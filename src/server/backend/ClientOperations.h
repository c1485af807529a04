/*
 * Declares the work behind the client requests as static functions with no state of their own, so
 * whatever a call needs comes in through the context and its typed request record. The context is
 * taken by non-const reference because the work goes through its transaction, while the request is
 * read-only. Results and errors both travel in the returned reply. Since the transaction is left
 * open, the statements of one operation are kept or dropped together, and a new operation must
 * leave that decision to its caller too.
 */
#pragma once

#include "server/backend/OperationContext.h"
#include "services/backend/wire/BackendRecords.h"

namespace quillet::backendd {

/// The /Client/ operations other than cloud functions. Each gets its request read and checked
/// against the request's field description, does its work in the context's transaction and
/// answers data or an error; none commits.
class ClientOperations {
public:
    static OperationReply LoginWithCustomId(OperationContext& c,
                                            const backend::LoginWithCustomIdRequest& r);
    // Has a record type of its own instead of sharing the custom id one, so its fields are checked
    // against their own description.
    static OperationReply LoginWithAndroidDeviceId(
        OperationContext& c, const backend::LoginWithAndroidDeviceIdRequest& r);
    static OperationReply LinkCustomId(OperationContext& c, const backend::LinkCustomIdRequest& r);
    static OperationReply LinkGameCenterAccount(OperationContext& c,
                                                const backend::LinkGameCenterAccountRequest& r);
    static OperationReply UpdateUserTitleDisplayName(OperationContext& c,
                                                     const backend::DisplayNameRequest& r);
    static OperationReply GetTitleData(OperationContext& c, const backend::TitleDataRequest& r);
    static OperationReply GetUserReadOnlyData(OperationContext& c,
                                              const backend::UserDataRequest& r);
    static OperationReply GetCatalogItems(OperationContext& c, const backend::CatalogRequest& r);
    static OperationReply GetUserInventory(OperationContext& c, const backend::InventoryRequest& r);
    static OperationReply PurchaseItem(OperationContext& c, const backend::PurchaseRequest& r);
    static OperationReply RedeemCoupon(OperationContext& c, const backend::RedeemCouponRequest& r);
    static OperationReply GetLeaderboard(OperationContext& c, const backend::LeaderboardRequest& r);
    static OperationReply GetLeaderboardAroundPlayer(
        OperationContext& c, const backend::LeaderboardAroundPlayerRequest& r);
    static OperationReply GetContentDownloadUrl(OperationContext& c,
                                                const backend::ContentUrlRequest& r);
};

}  // namespace quillet::backendd
