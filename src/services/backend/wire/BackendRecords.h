#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillet::backend {

// Request and result records of the backend operations. Field names follow the wire's; the
// codec (BackendCodec.h) is the one place that maps them to JSON.

/// What a sign-in should answer besides the ticket.
struct InfoRequest {
    bool accountInfo = true;
    bool inventory = true;
    bool currency = true;
    bool titleData = true;
};

struct LoginWithCustomIdRequest {
    std::string customId;
    bool createAccount = true;
    InfoRequest info;
};

struct LoginWithAndroidDeviceIdRequest {
    std::string androidDeviceId;
    std::string androidDevice;  ///< device model
    std::string os;
    bool createAccount = true;
    InfoRequest info;
};

struct ItemInstance {
    std::string itemId;
    std::string itemInstanceId;
    std::string itemClass;
    std::optional<int> remainingUses;
};

struct CurrencyRecharge {
    int secondsToRecharge = 0;
    std::string rechargeTime;  ///< ISO-8601 UTC
    int rechargeMax = 0;
};

struct LoginResult {
    std::string sessionTicket;
    std::string playerId;
    bool newlyCreated = false;
    std::optional<std::string> displayName;  ///< absent until the player chooses one
    std::vector<ItemInstance> inventory;
    std::map<std::string, int> virtualCurrency;
    std::map<std::string, CurrencyRecharge> rechargeTimes;
    std::map<std::string, std::string> titleData;
};

struct LinkCustomIdRequest {
    std::string customId;
    bool forceLink = false;
};

struct LinkGameCenterAccountRequest {
    std::string gameCenterId;
    bool forceLink = false;
};

struct EmptyResult {};

struct DisplayNameRequest {
    std::string displayName;
};
struct DisplayNameResult {
    std::string displayName;
};

struct TitleDataRequest {
    std::optional<std::vector<std::string>> keys;  ///< none: every key
};
struct TitleDataResult {
    std::map<std::string, std::string> data;
};

struct UserDataRequest {
    std::optional<std::vector<std::string>> keys;
};
struct UserDataRecord {
    std::string value;
    std::string lastUpdated;
};
struct UserDataResult {
    std::map<std::string, UserDataRecord> data;
    int dataVersion = 0;
};

struct CatalogBundle {
    std::vector<std::string> bundledItems;
    std::map<std::string, int> bundledVirtualCurrencies;
};

struct CatalogItem {
    std::string itemId;
    std::string itemClass;
    std::vector<std::string> tags;
    std::string customData;  ///< a JSON text, empty when the item has none
    std::map<std::string, int> virtualCurrencyPrices;
    std::optional<CatalogBundle> bundle;
};

struct CatalogRequest {};
struct CatalogResult {
    std::vector<CatalogItem> catalog;
};

struct InventoryRequest {};
struct InventoryResult {
    std::vector<ItemInstance> inventory;
    std::map<std::string, int> virtualCurrency;
    std::map<std::string, CurrencyRecharge> rechargeTimes;
};

struct PurchaseRequest {
    std::string itemId;
    std::string virtualCurrency;
    int price = 0;
};
struct PurchaseResult {
    std::vector<ItemInstance> items;
};

struct RedeemCouponRequest {
    std::string couponCode;
};
struct RedeemCouponResult {
    std::vector<ItemInstance> grantedItems;
};

struct LeaderboardRequest {
    std::string statisticName;
    int startPosition = 0;
    int maxResultsCount = 20;
};
struct LeaderboardAroundPlayerRequest {
    std::string statisticName;
    int maxResultsCount = 1;
};
struct LeaderboardEntry {
    std::string playFabId;
    std::string displayName;  ///< empty when the player has none
    int statValue = 0;
    int position = 0;  ///< zero-based
};
struct LeaderboardResult {
    std::vector<LeaderboardEntry> leaderboard;
    int version = 0;
    std::optional<std::string> nextReset;  ///< ISO-8601 UTC, for statistics that reset
};

struct CloudScriptRequest {
    std::string functionName;
    nlohmann::json functionParameter;  ///< an object, or null for none
    bool generatePlayStreamEvent = true;
    std::optional<int> specificRevision;  ///< none: the live revision
};
struct CloudScriptLog {
    std::string level;
    std::string message;
};
struct CloudScriptResult {
    std::string functionName;
    int revision = 0;
    nlohmann::json functionResult;  ///< an object
    std::vector<CloudScriptLog> logs;
};

struct ContentUrlRequest {
    std::string key;
};
struct ContentUrlResult {
    std::string url;
};

}  // namespace quillet::backend
