// Feeds arbitrary bodies to the server's request reader for every operation and cloud function.
// Nothing may crash, and what reads as a record must write back to JSON that reads as the same
// record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "services/backend/wire/BackendFields.h"
#include "services/backend/wire/BackendRecords.h"
#include "services/backend/wire/CloudFunctionRecords.h"

namespace {

using namespace quillet::backend;
using nlohmann::json;

template <typename Record>
void ReadAs(const json& body) {
    Record record{};
    if (ReadFields(body, record)) return;
    const json written = WriteFields(record);
    Record again{};
    if (ReadFields(written, again)) std::abort();  // the writer made what the reader refuses
    if (WriteFields(again) != written) std::abort();
}

template <typename... Records>
void ReadAsEach(const json& body) {
    (ReadAs<Records>(body), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    json body = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (body.is_discarded()) return 0;
    ReadAsEach<LoginWithCustomIdRequest, LoginWithAndroidDeviceIdRequest, LinkCustomIdRequest,
               LinkGameCenterAccountRequest, DisplayNameRequest, TitleDataRequest, UserDataRequest,
               CatalogRequest, InventoryRequest, PurchaseRequest, RedeemCouponRequest,
               LeaderboardRequest, LeaderboardAroundPlayerRequest, CloudScriptRequest,
               ContentUrlRequest, GameStartArguments, GameCompleteArguments, BoxOpenArguments,
               DoubleRewardArguments, WeeklyRewardArguments>(body);
    return 0;
}
