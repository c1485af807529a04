/*
 * Keeps every error kind's wire name, numeric code, HTTP status and meaning in one constant table
 * and answers lookups from it. The kind's own value is the row index, so rows must follow the
 * enumeration exactly, which is checked at compile time. Errors are built through Make, which
 * copies a row's values into a BackendError that callers may then adjust.
 */
#include "services/backend/wire/BackendErrors.h"

#include <array>

namespace quillet::backend {

namespace {

using K = ErrorKind;

// The one table of names, codes and statuses; the README's table is copied from here.
constexpr std::array kTable{
    ErrorEntry{K::InvalidParams, "InvalidParams", 1000, 400,
               "malformed JSON, a missing field, a wrong type or a value out of range"},
    ErrorEntry{K::InvalidTitleId, "InvalidTitleId", 1004, 400, "the TitleId is not this server's"},
    ErrorEntry{K::NotAuthenticated, "NotAuthenticated", 1074, 401,
               "missing, unknown or expired session ticket"},
    ErrorEntry{K::NotAuthorized, "NotAuthorized", 1089, 403, "the data of another player"},
    ErrorEntry{K::RequestTooLarge, "RequestTooLarge", 1070, 413, "the request body is too large"},
    ErrorEntry{K::TooManyRequests, "TooManyRequests", 1199, 429,
               "rate limit passed; retry after retryAfterSeconds"},
    ErrorEntry{K::AccountNotFound, "AccountNotFound", 1001, 404,
               "no account for this id and CreateAccount is off"},
    ErrorEntry{K::AccountAlreadyLinked, "AccountAlreadyLinked", 1011, 409,
               "this account already has another identifier of that kind"},
    ErrorEntry{K::LinkedIdentifierAlreadyClaimed, "LinkedIdentifierAlreadyClaimed", 1184, 409,
               "the identifier belongs to another account"},
    ErrorEntry{K::InsufficientFunds, "InsufficientFunds", 1059, 400, "not enough of the currency"},
    ErrorEntry{K::WrongPrice, "WrongPrice", 1083, 400, "the price is not the catalog price"},
    ErrorEntry{K::WrongVirtualCurrency, "WrongVirtualCurrency", 1082, 400,
               "the item has no price in that currency"},
    ErrorEntry{K::ItemNotFound, "ItemNotFound", 1047, 404, "no such catalog item"},
    ErrorEntry{K::ItemNotForSale, "ItemNotForSale", 1248, 400, "the item cannot be bought"},
    ErrorEntry{K::ItemAlreadyOwned, "ItemAlreadyOwned", 1249, 409,
               "the player owns this item already"},
    ErrorEntry{K::CouponCodeNotFound, "CouponCodeNotFound", 1016, 404, "unknown coupon code"},
    ErrorEntry{K::CouponAlreadyRedeemed, "CouponAlreadyRedeemed", 1226, 400,
               "this player redeemed the code already"},
    ErrorEntry{K::CouponCodeExhausted, "CouponCodeExhausted", 1250, 400,
               "the code has been redeemed as often as it may be"},
    ErrorEntry{K::StatisticNotFound, "StatisticNotFound", 1251, 404, "unknown statistic"},
    ErrorEntry{K::ContentNotFound, "ContentNotFound", 1252, 404, "unknown content key"},
    ErrorEntry{K::CloudScriptNotFound, "CloudScriptNotFound", 1253, 404, "unknown cloud function"},
    ErrorEntry{K::OperationNotFound, "OperationNotFound", 1123, 404, "unknown path"},
    ErrorEntry{K::MethodNotAllowed, "MethodNotAllowed", 1124, 405, "operations are POST only"},
    ErrorEntry{K::UriTooLong, "UriTooLong", 1254, 414, "the request's address is over 8 KiB"},
    ErrorEntry{K::NameNotAvailable, "NameNotAvailable", 1255, 409,
               "another player holds this display name, and every tail of it is taken"},
    ErrorEntry{K::InternalServerError, "InternalServerError", 1110, 500,
               "the store failed; nothing was changed"},
    ErrorEntry{K::ConnectionFailed, "ConnectionFailed", 0, 0, "no answer from the server"},
    ErrorEntry{K::MalformedResponse, "MalformedResponse", 0, 0, "the answer could not be read"},
    ErrorEntry{K::CloudScriptRefused, "CloudScriptRefused", 0, 0,
               "the cloud function refused (data.Error)"},
};

// Runs during compilation, so a misplaced row stops the build instead of giving an error the wrong
// name or status at run time.
constexpr bool InEnumerationOrder() {
    // Each row's kind must equal its position. If WrongPrice and InsufficientFunds were swapped,
    // index 9 would hold kind 10 and the check would fail.
    for (size_t i = 0; i < kTable.size(); ++i)
        if (static_cast<size_t>(kTable[i].kind) != i) return false;
    // The loop cannot notice rows missing at the end. The last kind has value 28, so 29 rows are
    // required; with 28 correct rows the loop passes but this comparison fails. CloudScriptRefused
    // must therefore stay the last enumerator, or this line must change with it.
    return kTable.size() == static_cast<size_t>(K::CloudScriptRefused) + 1;
}
static_assert(InEnumerationOrder(), "the error table must list every kind in order");

}  // namespace

// The span points at static constant data, so it stays valid for the whole run.
std::span<const ErrorEntry> ErrorTable() {
    return kTable;
}

// Direct indexing without a range check: the kind must be a declared enumerator, not a number cast
// from outside. The reference can be kept, as the table never changes.
const ErrorEntry& ErrorEntryOf(ErrorKind kind) {
    return kTable[static_cast<size_t>(kind)];
}

// A linear search with an exact, case-sensitive match. It covers the client-side kinds as well, so
// a reply naming ConnectionFailed maps to that kind. An unknown name gives an empty optional, and
// the caller picks the fallback.
std::optional<ErrorKind> ErrorKindFromName(std::string_view name) {
    for (const auto& entry : kTable)
        if (entry.name == name) return entry.kind;
    return std::nullopt;
}

// Make(TooManyRequests, "") gives the name TooManyRequests, code 1199 and status 429, with no
// retry delay; whoever knows the delay sets it afterwards. The message is taken as given and is
// not replaced by the table's meaning when empty.
BackendError BackendError::Make(ErrorKind kind, std::string message) {
    const auto& entry = ErrorEntryOf(kind);
    // The values follow BackendError's member order, so reordering its members means reordering
    // these too.
    return BackendError{
        kind,        std::string(entry.name), entry.errorCode, entry.httpStatus, std::move(message),
        std::nullopt};
}

}  // namespace quillet::backend
