// Feeds arbitrary answers to the client's reading of backend replies: the envelope at several
// HTTP statuses, every result record, the cloud functions' answers and refusals. Nothing may
// crash or throw.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "services/backend/wire/BackendCodec.h"
#include "services/backend/wire/CloudFunctionRecords.h"

namespace {

using namespace quillet::backend;
using nlohmann::json;

template <typename... Results>
void DecodeAs(const json& data) {
    (
        [&] {
            Results result{};
            FromJson(data, result);
        }(),
        ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int status : {200, 400, 429, 500}) {
        const Reply reply =
            ReadReply(status, text, status == 429 ? std::optional<int>(3) : std::nullopt);
        if (!reply.data) continue;
        const json& body = *reply.data;
        DecodeAs<LoginResult, EmptyResult, DisplayNameResult, TitleDataResult, UserDataResult,
                 CatalogResult, InventoryResult, PurchaseResult, RedeemCouponResult,
                 LeaderboardResult, CloudScriptResult, ContentUrlResult>(body);
        CloudScriptRefusal(body);
        ReadAnswer<GameStartAnswer>(body);
        ReadAnswer<GameCompleteAnswer>(body);
        ReadAnswer<BoxOpenAnswer>(body);
        ReadAnswer<DoubleRewardAnswer>(body);
        ReadAnswer<WeeklyRewardAnswer>(body);
    }
    return 0;
}
