#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillet::backend {

/// Every error a backend call can end in. The server answers the first group; the client adds
/// the last three for what happens before or after the server.
enum class ErrorKind {
    InvalidParams,
    InvalidTitleId,
    NotAuthenticated,
    NotAuthorized,
    RequestTooLarge,
    TooManyRequests,
    AccountNotFound,
    AccountAlreadyLinked,
    LinkedIdentifierAlreadyClaimed,
    InsufficientFunds,
    WrongPrice,
    WrongVirtualCurrency,
    ItemNotFound,
    ItemNotForSale,
    ItemAlreadyOwned,
    CouponCodeNotFound,
    CouponAlreadyRedeemed,
    CouponCodeExhausted,
    StatisticNotFound,
    ContentNotFound,
    CloudScriptNotFound,
    OperationNotFound,
    MethodNotAllowed,
    UriTooLong,
    NameNotAvailable,
    InternalServerError,
    // Client side only.
    ConnectionFailed,    ///< no answer: refused, reset, timed out
    MalformedResponse,   ///< an answer that is not the expected JSON shape
    CloudScriptRefused,  ///< a cloud function answered data.Error; the name is the function's
};

/// One row of the error table: the wire name, the numeric errorCode and the HTTP status.
struct ErrorEntry {
    ErrorKind kind;
    std::string_view name;
    int errorCode;
    int httpStatus;  ///< 0 for the client-side kinds
    std::string_view meaning;
};

/// The whole table, in enumeration order.
std::span<const ErrorEntry> ErrorTable();
const ErrorEntry& ErrorEntryOf(ErrorKind kind);
std::optional<ErrorKind> ErrorKindFromName(std::string_view name);

/// A failed call as the caller sees it.
struct BackendError {
    ErrorKind kind = ErrorKind::InternalServerError;
    std::string name;  ///< the wire name; for CloudScriptRefused the function's own error name
    int errorCode = 0;
    int httpStatus = 0;
    std::string message;
    std::optional<int> retryAfterSeconds;  ///< set for TooManyRequests

    static BackendError Make(ErrorKind kind, std::string message);
};

/// Refusals a cloud function answers inside a successful reply (data.Error).
namespace refusal {
inline constexpr std::string_view kInvalidArguments = "InvalidArguments";
inline constexpr std::string_view kNoOpenGameSession = "NoOpenGameSession";
inline constexpr std::string_view kNoBoxToOpen = "NoBoxToOpen";
inline constexpr std::string_view kNoRewardAvailable = "NoRewardAvailable";
inline constexpr std::string_view kRewardAlreadyReceived = "RewardAlreadyReceived";
}  // namespace refusal

}  // namespace quillet::backend
