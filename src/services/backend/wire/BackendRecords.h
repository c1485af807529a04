/*
 * Plain structs hold the data of each operation, and a static Fields template in each pairs the
 * members with JSON keys. S is the walker and M the record, const when written and mutable when
 * read, so one body must compile for both directions. WriteFields turns a record into an object;
 * ReadFields checks a request strictly, and ReadResultFields checks only the types in a result.
 * The records share no state: the walker holds the JSON, and a reader also holds the first error.
 * The order of calls in Fields therefore decides which of several problems is reported. A changed
 * key changes what is written and what is looked for together.
 */
#pragma once

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/backend/wire/BackendFields.h"

namespace quillet::backend {

// Request and result records of the backend operations. Each describes its fields once (Fields,
// see BackendFields.h): the client encodes a request and the server reads and checks it with that
// description; the server writes a result and the client reads it with the result's.

inline constexpr size_t kMaxIdLength = 100;  ///< custom, device and Game Center ids
inline constexpr size_t kMaxTitleIdLength = 16;
inline constexpr size_t kMaxNameFieldLength = 100;  ///< display names before their own check
// TextList takes this value twice, as the most keys in a list and as the longest key, so changing
// it moves both limits.
inline constexpr size_t kMaxKeys = 100;             ///< keys of a data request, and their length
inline constexpr size_t kMaxVersionLength = 100;    ///< catalog versions, store ids
/// Results carry texts of any length: the client does not check lengths the server set.
inline constexpr size_t kAnyLength = std::numeric_limits<size_t>::max();

/// What a sign-in should answer besides the ticket.
struct InfoRequest {
    // The four flags start true, so a default-built request asks for everything, while a request
    // body that omits a flag gets false.
    bool accountInfo = true;
    bool inventory = true;
    bool currency = true;
    bool titleData = true;
    // What the server leaves out unless asked.
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        // The writer puts every flag, true or false, so the absent value matters only to a strict
        // reader. A body holding just "GetTitleData": true gives titleData alone, with the other
        // three false.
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
        // The minimum of 1 makes an empty id an error for a strict reader. The member starts empty
        // and the writer would put "" as it is, so it must be filled before the record is encoded.
        s.Text("TitleId", m.titleId, 1, kMaxTitleIdLength);
        s.Text("CustomId", m.customId, 1, kMaxIdLength);
        // The member's default and the absent value differ on purpose of the walk: a default-built
        // record writes true, but a body without CreateAccount reads as false and does not ask for
        // a new account.
        s.Bool("CreateAccount", m.createAccount, false);
        // Record reads a missing object as an empty one, so a body without InfoRequestParameters
        // turns all four flags off. Nested or OptionalRecord would return early instead, and
        // Nested would leave the true defaults standing.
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
        // Left out of the JSON when unset. The limit of 200 applies only to a strict reader.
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
    // None is left out of the JSON, so it stays distinct from a count of 0.
    std::optional<int> remainingUses = std::nullopt;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("ItemId", m.itemId, 0, kAnyLength);
        s.Text("ItemInstanceId", m.itemInstanceId, 0, kAnyLength);
        s.Text("ItemClass", m.itemClass, 0, kAnyLength);
        // The range is the whole of int, so it turns down no value that the member can hold.
        s.OptionalInt("RemainingUses", m.remainingUses, kInt32Min, kInt32Max);
    }
};

struct CurrencyRecharge {
    int secondsToRecharge = 0;
    std::string rechargeTime;  ///< ISO-8601 UTC
    int rechargeMax = 0;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Int("SecondsToRecharge", m.secondsToRecharge, kInt32Min, kInt32Max);
        s.Text("RechargeTime", m.rechargeTime, 0, kAnyLength);
        s.Int("RechargeMax", m.rechargeMax, kInt32Min, kInt32Max);
    }
};

// The members are flat here but nested on the wire, where most of them sit under
// InfoResultPayload.
struct LoginResult {
    std::string sessionTicket;
    std::string playerId;
    bool newlyCreated = false;
    std::string lastLoginTime;                              ///< ISO-8601 UTC, this sign-in
    std::string createdAt;                                  ///< ISO-8601 UTC, the account's
    std::optional<std::string> displayName = std::nullopt;  ///< absent until the player chooses one
    std::vector<ItemInstance> inventory;
    std::map<std::string, int> virtualCurrency;
    std::map<std::string, CurrencyRecharge> rechargeTimes;
    std::map<std::string, std::string> titleData;
    /// The parts of the payload the server writes: those the sign-in asked for. A reader keeps
    /// what is there and leaves the rest empty.
    InfoRequest sections;
    // The sections member has no key of its own and never reaches the JSON; it only steers the
    // writer. Its flags start true, so all sections are written unless the flags are set from what
    // the sign-in asked for.
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("SessionTicket", m.sessionTicket, 0, kAnyLength);
        s.Text("PlayFabId", m.playerId, 0, kAnyLength);
        s.Bool("NewlyCreated", m.newlyCreated, false);
        s.Text("LastLoginTime", m.lastLoginTime, 0, kAnyLength);
        // The lambdas take auto& because the inner walker is a writer or a reader, and they
        // capture m so that nested fields land in this same record. A reader that finds no payload
        // skips the lambda and the members keep their defaults. The prefix grows at each level, so
        // a wrong type gives "data.InfoResultPayload.AccountInfo.Created must be a string".
        s.Nested("InfoResultPayload", [&](auto& p) {
            if (S::kReading || m.sections.accountInfo)
                p.Nested("AccountInfo", [&](auto& a) {
                    // The same id as the answer's own PlayFabId, which is the one read.
                    if constexpr (!S::kReading) a.Text("PlayFabId", m.playerId, 0, kAnyLength);
                    a.Text("Created", m.createdAt, 0, kAnyLength);
                    a.Nested("TitleInfo", [&](auto& t) {
                        // The same member as the account's Created just above. When a reply holds
                        // both, this one is read later and its value stays.
                        t.Text("Created", m.createdAt, 0, kAnyLength);
                        // Also written at the top level as LastLoginTime, which is read before
                        // this one.
                        t.Text("LastLogin", m.lastLoginTime, 0, kAnyLength);
                        t.OptionalText("DisplayName", m.displayName, kAnyLength);
                    });
                });
            // A reader cannot know what was asked for, so it tries each section and passes over
            // missing ones. A writer with only inventory set produces a payload with UserInventory
            // alone; with all four flags off the payload is still written, as {}.
            if (S::kReading || m.sections.inventory) p.RecordList("UserInventory", m.inventory);
            // One flag covers both the balances and their recharge times, so they are written or
            // left out together.
            if (S::kReading || m.sections.currency) {
                p.IntMap("UserVirtualCurrency", m.virtualCurrency);
                p.RecordMap("UserVirtualCurrencyRechargeTimes", m.rechargeTimes);
            }
            if (S::kReading || m.sections.titleData) p.TextMap("TitleData", m.titleData);
        });
    }
};

struct LinkCustomIdRequest {
    std::string customId;
    bool forceLink = false;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("CustomId", m.customId, 1, kMaxIdLength);
        // The member's default and the absent value agree, so leaving the field out means the same
        // as a default-built record.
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

// Written as {}, because the writer starts from an empty object. ReadResultFields still needs the
// data to be an object and otherwise answers "data must be an object".
struct EmptyResult {
    template <typename S, typename M>
    static void Fields(S&, M&) {}
};

struct DisplayNameRequest {
    std::string displayName;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("DisplayName", m.displayName, 1, kMaxNameFieldLength);
    }
};
struct DisplayNameResult {
    std::string displayName;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("DisplayName", m.displayName, 0, kAnyLength);
    }
};

struct TitleDataRequest {
    std::optional<std::vector<std::string>> keys = std::nullopt;  ///< none: every key
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        // No list is written as null, which a reader treats as absent, so "every key" survives the
        // trip. An empty list is written as [] and is not the same thing.
        s.TextList("Keys", m.keys, kMaxKeys, kMaxKeys);
    }
};
struct TitleDataResult {
    std::map<std::string, std::string> data;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.TextMap("Data", m.data);
    }
};

struct UserDataRequest {
    std::optional<std::vector<std::string>> keys = std::nullopt;
    std::optional<std::string> playFabId =
        std::nullopt;  ///< none: the signed-in player, the only one allowed
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.TextList("Keys", m.keys, kMaxKeys, kMaxKeys);
        // The walk can only bound the length; the record does not know who is signed in, so it
        // cannot compare the two ids.
        s.OptionalText("PlayFabId", m.playFabId, kMaxIdLength);
    }
};
struct UserDataRecord {
    std::string value;
    std::string lastUpdated;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("Value", m.value, 0, kAnyLength);
        s.Text("LastUpdated", m.lastUpdated, 0, kAnyLength);
    }
};
struct UserDataResult {
    std::map<std::string, UserDataRecord> data;
    int dataVersion = 0;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        // The entry's name becomes part of the error path, as in "data.Data.settings.Value must be
        // a string". Reading stops at the first bad entry but keeps those read before it, so the
        // error must be looked at before the map is used.
        s.RecordMap("Data", m.data);
        s.Int("DataVersion", m.dataVersion, kInt32Min, kInt32Max);
    }
};

struct CatalogBundle {
    std::vector<std::string> bundledItems;
    std::map<std::string, int> bundledVirtualCurrencies;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Texts("BundledItems", m.bundledItems);
        s.IntMap("BundledVirtualCurrencies", m.bundledVirtualCurrencies);
    }
};

struct CatalogItem {
    std::string itemId;
    std::string itemClass;
    std::vector<std::string> tags;
    // Travels as a JSON string that itself holds JSON, not as a nested object, so a reader gets
    // the text and has to parse it separately.
    std::string customData;  ///< a JSON text, empty when the item has none
    std::map<std::string, int> virtualCurrencyPrices;
    std::optional<CatalogBundle> bundle = std::nullopt;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("ItemId", m.itemId, 0, kAnyLength);
        s.Text("ItemClass", m.itemClass, 0, kAnyLength);
        s.Texts("Tags", m.tags);
        // Left out when empty, and a missing key leaves the member empty on reading.
        s.TextIfAny("CustomData", m.customData);
        s.IntMap("VirtualCurrencyPrices", m.virtualCurrencyPrices);
        // Set only when the object is there and reads without error, so an item with no bundle
        // stays distinct from one whose bundle is empty.
        s.OptionalRecord("Bundle", m.bundle);
    }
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
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        // An item is appended only after it has been read whole. With a typed reader the first bad
        // item ends the loop, and the items before it remain in the vector.
        s.RecordList("Catalog", m.catalog);
    }
};

struct InventoryRequest {
    template <typename S, typename M>
    static void Fields(S&, M&) {}
};
struct InventoryResult {
    std::vector<ItemInstance> inventory;
    std::map<std::string, int> virtualCurrency;
    std::map<std::string, CurrencyRecharge> rechargeTimes;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        // The sign-in payload carries the same three members under keys that begin with "User",
        // such as UserInventory, so the two descriptions cannot be swapped.
        s.RecordList("Inventory", m.inventory);
        s.IntMap("VirtualCurrency", m.virtualCurrency);
        s.RecordMap("VirtualCurrencyRechargeTimes", m.rechargeTimes);
    }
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
        // Equal bounds demand exactly two units: "AB" fits, while "A" and "ABC" are refused.
        s.Text("VirtualCurrency", m.virtualCurrency, 2, 2);
        // Int has no absent value, so a strict reader reports a missing price instead of taking
        // the member's 0. A price of 0 is accepted and -1 is not.
        s.Int("Price", m.price, 0, kInt32Max);
        s.OptionalText("CatalogVersion", m.catalogVersion, kMaxVersionLength);
        s.OptionalText("StoreId", m.storeId, kMaxVersionLength);
    }
};
struct PurchaseResult {
    std::vector<ItemInstance> items;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.RecordList("Items", m.items);
    }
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
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.RecordList("GrantedItems", m.grantedItems);
    }
};

struct LeaderboardRequest {
    std::string statisticName;
    int startPosition = 0;
    int maxResultsCount = 20;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("StatisticName", m.statisticName, 1, 64);
        s.IntOr("StartPosition", m.startPosition, 0, 1000000, 0);
        // A default-built record writes 20, but a body without the field reads as 10, not as the
        // member's default. Values outside 1 to 100, such as 0 or 101, are errors for a strict
        // reader.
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
        // Here the member's default and the absent value are both 1.
        s.IntOr("MaxResultsCount", m.maxResultsCount, 1, 100, 1);
        s.OptionalText("PlayFabId", m.playFabId, kMaxIdLength);
    }
};
struct LeaderboardEntry {
    std::string playFabId;
    std::string displayName;  ///< empty when the player has none
    int statValue = 0;
    int position = 0;  ///< zero-based
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("PlayFabId", m.playFabId, 0, kAnyLength);
        // A player without a name has no DisplayName key at all, and the member then stays empty
        // on reading.
        s.TextIfAny("DisplayName", m.displayName);
        s.Int("StatValue", m.statValue, kInt32Min, kInt32Max);
        s.Int("Position", m.position, kInt32Min, kInt32Max);
    }
};
struct LeaderboardResult {
    std::vector<LeaderboardEntry> leaderboard;
    int version = 0;
    std::optional<std::string> nextReset =
        std::nullopt;  ///< ISO-8601 UTC, for statistics that reset
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.RecordList("Leaderboard", m.leaderboard);
        s.Int("Version", m.version, kInt32Min, kInt32Max);
        // Left out when there is no next reset, so a reader sees none rather than an empty text.
        s.OptionalText("NextReset", m.nextReset, kAnyLength);
    }
};

struct CloudScriptRequest {
    std::string functionName;
    // A default-built json value is null, so a request that sets no parameter still writes the
    // key, with null, which reads as absent.
    nlohmann::json functionParameter;  ///< an object, or null for none
    bool generatePlayStreamEvent = true;
    /// "Live", "Latest" or "Specific"; none: derived from specificRevision.
    std::optional<std::string> revisionSelection = std::nullopt;
    std::optional<int> specificRevision = std::nullopt;  ///< none: the live revision
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("FunctionName", m.functionName, 1, 100);
        s.Object("FunctionParameter", m.functionParameter);
        // A default-built record writes true, but a body that omits the field reads as false.
        s.Bool("GeneratePlayStreamEvent", m.generatePlayStreamEvent, false);
        // The branch must be chosen at compile time: the writer is given a temporary, which the
        // reader's non-const reference could not bind to. With no selection set, specificRevision
        // 7 writes "Specific" and no number writes "Live"; a selection that is set is written
        // unchanged. The number's presence decides, not its value, so revision 0 also gives
        // "Specific".
        if constexpr (S::kReading)
            s.OptionalText("RevisionSelection", m.revisionSelection, 20);
        else  // the client names a revision by its number alone
            s.OptionalText("RevisionSelection",
                           m.revisionSelection ? m.revisionSelection
                                               : std::optional<std::string>(
                                                     m.specificRevision ? "Specific" : "Live"),
                           20);
        s.OptionalInt("SpecificRevision", m.specificRevision, 0, 1000000);
        // Must follow the read of RevisionSelection, as the condition is worked out from the
        // member at this point. Testing for none first keeps the dereferences valid. The
        // comparison is exact, so "live" is refused, and an earlier error is kept in place of this
        // message.
        s.Check(!m.revisionSelection || *m.revisionSelection == "Live" ||
                    *m.revisionSelection == "Latest" || *m.revisionSelection == "Specific",
                "RevisionSelection must be Live, Latest or Specific");
    }
};
struct CloudScriptLog {
    std::string level;
    std::string message;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("Level", m.level, 0, kAnyLength);
        s.Text("Message", m.message, 0, kAnyLength);
    }
};
/// A cloud function's refusal: its error name and message.
struct CloudScriptError {
    std::string error;
    std::string message;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("Error", m.error, 0, kAnyLength);
        s.Text("Message", m.message, 0, kAnyLength);
    }
};
// The writer puts either Error or FunctionResult, never both.
struct CloudScriptResult {
    std::string functionName;
    int revision = 0;
    // Starts as {} rather than null, so a function that returns nothing still yields an object on
    // the wire.
    nlohmann::json functionResult = nlohmann::json::object();  ///< an object
    std::vector<CloudScriptLog> logs;
    int executionTimeSeconds = 0;
    /// A refusal comes instead of a result; the client reads it apart (CloudScriptRefusal).
    std::optional<CloudScriptError> error = std::nullopt;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("FunctionName", m.functionName, 0, kAnyLength);
        s.Int("Revision", m.revision, kInt32Min, kInt32Max);
        s.RecordList("Logs", m.logs);
        // Only the server's own figure; readers do not look at it.
        if constexpr (!S::kReading)
            s.Int("ExecutionTimeSeconds", m.executionTimeSeconds, kInt32Min, kInt32Max);
        // A reader does not look for Error, so the error member stays none after reading. A
        // refusal carries no FunctionResult, which leaves the default {} in place, and reading it
        // reports no problem on that account.
        if constexpr (S::kReading) {
            s.Object("FunctionResult", m.functionResult);
        } else {
            // A set error wins even if functionResult also holds something, which is then not
            // written.
            if (m.error)
                s.OptionalRecord("Error", m.error);
            else
                s.Object("FunctionResult", m.functionResult);
        }
    }
};

struct ContentUrlRequest {
    std::string key;
    std::optional<std::string> httpMethod = std::nullopt;
    std::optional<bool> thruCdn = std::nullopt;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("Key", m.key, 1, 200);
        s.OptionalText("HttpMethod", m.httpMethod, 10);
        // Keeps three states apart: true, false and not given. Bool would merge the last with its
        // absent value.
        s.OptionalBool("ThruCDN", m.thruCdn);
    }
};
struct ContentUrlResult {
    std::string url;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Text("URL", m.url, 0, kAnyLength);
    }
};

}  // namespace quillet::backend
