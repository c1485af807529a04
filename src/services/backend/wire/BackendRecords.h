#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/backend/wire/BackendFields.h"

namespace quillet::backend {

// Request and result records of the backend operations. Each request describes its fields once
// (Fields, see BackendFields.h): the client encodes it and the server reads and checks it with
// that description. Result records are mapped to JSON in the codec (BackendCodec.h).

inline constexpr size_t kMaxIdLength = 100;  ///< custom, device and Game Center ids
inline constexpr size_t kMaxTitleIdLength = 16;
inline constexpr size_t kMaxNameFieldLength = 100;  ///< display names before their own check
inline constexpr size_t kMaxKeys = 100;             ///< keys of a data request, and their length
inline constexpr size_t kMaxVersionLength = 100;    ///< catalog versions, store ids

/// What a sign-in should answer besides the ticket.
struct InfoRequest {
    bool accountInfo = true;
    bool inventory = true;
    bool currency = true;
    bool titleData = true;
    // What the server leaves out unless asked.
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Bool("GetUserAccountInfo", m.accountInfo, false);
        s.Bool("GetUserInventory", m.inventory, false);
        s.Bool("GetUserVirtualCurrency", m.currency, false);
        s.Bool("GetTitleData", m.titleData, false);
    }
};

struct LoginWithCustomIdRequest {
    std::string customId;
    bool createAccount = true;
    InfoRequest info;
    std::string titleId{};  ///< the client fills it in from its configuration
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("TitleId", m.titleId, 1, kMaxTitleIdLength);
        s.Text("CustomId", m.customId, 1, kMaxIdLength);
        s.Bool("CreateAccount", m.createAccount, false);
        s.Record("InfoRequestParameters", m.info);
    }
};

struct LoginWithAndroidDeviceIdRequest {
    std::string androidDeviceId;
    std::optional<std::string> androidDevice = std::nullopt;  ///< device model
    std::optional<std::string> os = std::nullopt;
    bool createAccount = true;
    InfoRequest info;
    std::string titleId{};  ///< the client fills it in from its configuration
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("TitleId", m.titleId, 1, kMaxTitleIdLength);
        s.Text("AndroidDeviceId", m.androidDeviceId, 1, kMaxIdLength);
        s.OptionalText("AndroidDevice", m.androidDevice, 200);
        s.OptionalText("OS", m.os, 200);
        s.Bool("CreateAccount", m.createAccount, false);
        s.Record("InfoRequestParameters", m.info);
    }
};

struct ItemInstance {
    std::string itemId;
    std::string itemInstanceId;
    std::string itemClass;
    std::optional<int> remainingUses = std::nullopt;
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
    std::optional<std::string> displayName = std::nullopt;  ///< absent until the player chooses one
    std::vector<ItemInstance> inventory;
    std::map<std::string, int> virtualCurrency;
    std::map<std::string, CurrencyRecharge> rechargeTimes;
    std::map<std::string, std::string> titleData;
};

struct LinkCustomIdRequest {
    std::string customId;
    bool forceLink = false;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("CustomId", m.customId, 1, kMaxIdLength);
        s.Bool("ForceLink", m.forceLink, false);
    }
};

struct LinkGameCenterAccountRequest {
    std::string gameCenterId;
    bool forceLink = false;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("GameCenterId", m.gameCenterId, 1, kMaxIdLength);
        s.Bool("ForceLink", m.forceLink, false);
    }
};

struct EmptyResult {};

struct DisplayNameRequest {
    std::string displayName;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("DisplayName", m.displayName, 1, kMaxNameFieldLength);
    }
};
struct DisplayNameResult {
    std::string displayName;
};

struct TitleDataRequest {
    std::optional<std::vector<std::string>> keys = std::nullopt;  ///< none: every key
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.TextList("Keys", m.keys, kMaxKeys, kMaxKeys);
    }
};
struct TitleDataResult {
    std::map<std::string, std::string> data;
};

struct UserDataRequest {
    std::optional<std::vector<std::string>> keys = std::nullopt;
    std::optional<std::string> playFabId =
        std::nullopt;  ///< none: the signed-in player, the only one allowed
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.TextList("Keys", m.keys, kMaxKeys, kMaxKeys);
        s.OptionalText("PlayFabId", m.playFabId, kMaxIdLength);
    }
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
    std::optional<CatalogBundle> bundle = std::nullopt;
};

struct CatalogRequest {
    std::optional<std::string> catalogVersion = std::nullopt;  ///< none: the main catalog
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.OptionalText("CatalogVersion", m.catalogVersion, kMaxVersionLength);
    }
};
struct CatalogResult {
    std::vector<CatalogItem> catalog;
};

struct InventoryRequest {
    template <typename S, typename M>
    static void Fields(S&, M&) {}
};
struct InventoryResult {
    std::vector<ItemInstance> inventory;
    std::map<std::string, int> virtualCurrency;
    std::map<std::string, CurrencyRecharge> rechargeTimes;
};

struct PurchaseRequest {
    std::string itemId;
    std::string virtualCurrency;
    int price = 0;
    std::optional<std::string> catalogVersion = std::nullopt;
    std::optional<std::string> storeId = std::nullopt;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("ItemId", m.itemId, 1, 64);
        s.Text("VirtualCurrency", m.virtualCurrency, 2, 2);
        s.Int("Price", m.price, 0, kInt32Max);
        s.OptionalText("CatalogVersion", m.catalogVersion, kMaxVersionLength);
        s.OptionalText("StoreId", m.storeId, kMaxVersionLength);
    }
};
struct PurchaseResult {
    std::vector<ItemInstance> items;
};

struct RedeemCouponRequest {
    std::string couponCode;
    std::optional<std::string> catalogVersion = std::nullopt;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("CouponCode", m.couponCode, 1, 100);
        s.OptionalText("CatalogVersion", m.catalogVersion, kMaxVersionLength);
    }
};
struct RedeemCouponResult {
    std::vector<ItemInstance> grantedItems;
};

struct LeaderboardRequest {
    std::string statisticName;
    int startPosition = 0;
    int maxResultsCount = 20;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("StatisticName", m.statisticName, 1, 64);
        s.IntOr("StartPosition", m.startPosition, 0, 1000000, 0);
        s.IntOr("MaxResultsCount", m.maxResultsCount, 1, 100, 10);
    }
};
struct LeaderboardAroundPlayerRequest {
    std::string statisticName;
    int maxResultsCount = 1;
    std::optional<std::string> playFabId =
        std::nullopt;  ///< none: the signed-in player, the only one allowed
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("StatisticName", m.statisticName, 1, 64);
        s.IntOr("MaxResultsCount", m.maxResultsCount, 1, 100, 1);
        s.OptionalText("PlayFabId", m.playFabId, kMaxIdLength);
    }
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
    std::optional<std::string> nextReset =
        std::nullopt;  ///< ISO-8601 UTC, for statistics that reset
};

struct CloudScriptRequest {
    std::string functionName;
    nlohmann::json functionParameter;  ///< an object, or null for none
    bool generatePlayStreamEvent = true;
    /// "Live", "Latest" or "Specific"; none: derived from specificRevision.
    std::optional<std::string> revisionSelection = std::nullopt;
    std::optional<int> specificRevision = std::nullopt;  ///< none: the live revision
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("FunctionName", m.functionName, 1, 100);
        s.Object("FunctionParameter", m.functionParameter);
        s.Bool("GeneratePlayStreamEvent", m.generatePlayStreamEvent, false);
        if constexpr (S::kReading)
            s.OptionalText("RevisionSelection", m.revisionSelection, 20);
        else  // the client names a revision by its number alone
            s.OptionalText("RevisionSelection",
                           m.revisionSelection ? m.revisionSelection
                                               : std::optional<std::string>(
                                                     m.specificRevision ? "Specific" : "Live"),
                           20);
        s.OptionalInt("SpecificRevision", m.specificRevision, 0, 1000000);
        s.Check(!m.revisionSelection || *m.revisionSelection == "Live" ||
                    *m.revisionSelection == "Latest" || *m.revisionSelection == "Specific",
                "RevisionSelection must be Live, Latest or Specific");
    }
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
    std::optional<std::string> httpMethod = std::nullopt;
    std::optional<bool> thruCdn = std::nullopt;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("Key", m.key, 1, 200);
        s.OptionalText("HttpMethod", m.httpMethod, 10);
        s.OptionalBool("ThruCDN", m.thruCdn);
    }
};
struct ContentUrlResult {
    std::string url;
};

}  // namespace quillet::backend
