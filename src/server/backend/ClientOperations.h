#pragma once

#include "server/backend/OperationContext.h"

namespace quillet::backendd {

/// The /Client/ operations other than cloud functions. Each reads and checks its body, does its
/// work in the context's transaction and answers data or an error; none commits.
class ClientOperations {
public:
    static OperationReply LoginWithCustomId(OperationContext& c);
    static OperationReply LoginWithAndroidDeviceId(OperationContext& c);
    static OperationReply LinkCustomId(OperationContext& c);
    static OperationReply LinkGameCenterAccount(OperationContext& c);
    static OperationReply UpdateUserTitleDisplayName(OperationContext& c);
    static OperationReply GetTitleData(OperationContext& c);
    static OperationReply GetUserReadOnlyData(OperationContext& c);
    static OperationReply GetCatalogItems(OperationContext& c);
    static OperationReply GetUserInventory(OperationContext& c);
    static OperationReply PurchaseItem(OperationContext& c);
    static OperationReply RedeemCoupon(OperationContext& c);
    static OperationReply GetLeaderboard(OperationContext& c);
    static OperationReply GetLeaderboardAroundPlayer(OperationContext& c);
    static OperationReply GetContentDownloadUrl(OperationContext& c);
};

}  // namespace quillet::backendd
