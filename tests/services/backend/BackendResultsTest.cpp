// Operation results on the wire: what the server writes is what the client reads back, with the
// same field names, absent fields left out and numbers as whole numbers; a result of the wrong
// shape is an error naming the field, never a crash.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/backend/wire/BackendCodec.h"

namespace quillet::backend {
namespace {

using nlohmann::json;

/// Reads an answer into its result record and writes the record again.
template <typename Result>
json ReadAndWrite(const json& wire, DecodeError& error) {
    // Starts from defaults, so a field that FromJson fails to read shows up as a difference in
    // what is written back.
    Result result{};
    error = FromJson(wire, result);
    return WriteFields(result);
}

// One row of the round trip. The function member holds ReadAndWrite for one result type, which
// lets records of unrelated types share a single table and loop.
struct WireCase {
    const char* name;
    std::function<json(const json&, DecodeError&)> readAndWrite;
    json wire;
};

// This item has RemainingUses and kHero has none, so a list holding both checks that the optional
// count is kept when present and not invented when absent.
const json kItem = {{"ItemId", "box_00_normal"},
                    {"ItemInstanceId", "i1"},
                    {"ItemClass", "box"},
                    {"RemainingUses", 2}};
const json kHero = {{"ItemId", "hero_01"}, {"ItemInstanceId", "i2"}, {"ItemClass", "hero"}};
const json kRecharge = {
    {"SecondsToRecharge", 10}, {"RechargeTime", "2025-01-01T00:00:00Z"}, {"RechargeMax", 5}};

TEST(BackendResultsTest, EveryResultReadsAndWritesTheSameWire) {
    // Optional fields appear both ways: DisplayName, NextReset, Bundle and CustomData are present
    // in one record and missing in another. Numbers include negatives and 2147483647, the largest
    // 32-bit value. Empty containers are spelled json::array() or json::object(), because empty
    // braces would not say which is meant.
    const std::vector<WireCase> cases = {
        {"sign-in",
         ReadAndWrite<LoginResult>,
         {{"SessionTicket", "t-1"},
          {"PlayFabId", "P1"},
          {"NewlyCreated", true},
          {"LastLoginTime", "2025-01-02T00:00:00Z"},
          {"InfoResultPayload",
           {{"AccountInfo",
             {{"PlayFabId", "P1"},
              {"Created", "2025-01-01T00:00:00Z"},
              {"TitleInfo",
               {{"Created", "2025-01-01T00:00:00Z"},
                {"LastLogin", "2025-01-02T00:00:00Z"},
                {"DisplayName", "Alice#1234"}}}}},
            {"UserInventory", {kItem, kHero}},
            {"UserVirtualCurrency", {{"CO", 300}, {"AD", 0}}},
            {"UserVirtualCurrencyRechargeTimes", {{"AD", kRecharge}}},
            {"TitleData", {{"max_level", "40"}}}}}}},
        {"sign-in without a name",
         ReadAndWrite<LoginResult>,
         {{"SessionTicket", "t-1"},
          {"PlayFabId", "P1"},
          {"NewlyCreated", false},
          {"LastLoginTime", "x"},
          {"InfoResultPayload",
           {{"AccountInfo",
             {{"PlayFabId", "P1"},
              {"Created", "y"},
              {"TitleInfo", {{"Created", "y"}, {"LastLogin", "x"}}}}},
            {"UserInventory", json::array()},
            {"UserVirtualCurrency", json::object()},
            {"UserVirtualCurrencyRechargeTimes", json::object()},
            {"TitleData", json::object()}}}}},
        {"link", ReadAndWrite<EmptyResult>, json::object()},
        {"display name", ReadAndWrite<DisplayNameResult>, {{"DisplayName", "Ann#4821"}}},
        {"title data", ReadAndWrite<TitleDataResult>, {{"Data", {{"news", "{}"}, {"a", ""}}}}},
        {"user data",
         ReadAndWrite<UserDataResult>,
         {{"Data",
           {{"exp", {{"Value", "120"}, {"LastUpdated", "2025-01-01T00:00:00Z"}}},
            {"level", {{"Value", "3"}, {"LastUpdated", "2025-01-01T00:00:00Z"}}}}},
          {"DataVersion", 7}}},
        {"catalog",
         ReadAndWrite<CatalogResult>,
         {{"Catalog",
           {{{"ItemId", "hero_01"},
             {"ItemClass", "hero"},
             {"Tags", {"melee", "new"}},
             {"CustomData", "{\"price\":1}"},
             {"VirtualCurrencyPrices", {{"CO", 500}}}},
            {{"ItemId", "bundle_01"},
             {"ItemClass", "bundle"},
             {"Tags", json::array()},
             {"VirtualCurrencyPrices", json::object()},
             {"Bundle",
              {{"BundledItems", {"hero_01", "box_00_normal"}},
               {"BundledVirtualCurrencies", {{"CO", 100}}}}}}}}}},
        {"inventory",
         ReadAndWrite<InventoryResult>,
         {{"Inventory", {kItem}},
          {"VirtualCurrency", {{"CO", -5}}},
          {"VirtualCurrencyRechargeTimes", {{"AD", kRecharge}}}}},
        {"purchase", ReadAndWrite<PurchaseResult>, {{"Items", {kItem, kHero}}}},
        {"coupon", ReadAndWrite<RedeemCouponResult>, {{"GrantedItems", json::array()}}},
        {"leaderboard",
         ReadAndWrite<LeaderboardResult>,
         {{"Leaderboard",
           {{{"PlayFabId", "P1"},
             {"DisplayName", "Ann"},
             {"StatValue", 2147483647},
             {"Position", 0}},
            {{"PlayFabId", "P2"}, {"StatValue", -3}, {"Position", 1}}}},
          {"Version", 2},
          {"NextReset", "2025-01-06T00:00:00Z"}}},
        {"leaderboard that never resets",
         ReadAndWrite<LeaderboardResult>,
         {{"Leaderboard", json::array()}, {"Version", 0}}},
        {"cloud script",
         ReadAndWrite<CloudScriptResult>,
         {{"FunctionName", "gameStart"},
          {"Revision", 3},
          {"Logs", {{{"Level", "Info"}, {"Message", "revision 1 asked; revision 3 ran"}}}},
          {"ExecutionTimeSeconds", 0},
          {"FunctionResult", {{"ticket", "g-1"}, {"nested", {{"a", {1, 2}}}}}}}},
        {"content url", ReadAndWrite<ContentUrlResult>, {{"URL", "https://h/Content/news.json"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeError error;
        // Object keys are kept sorted by nlohmann::json, so the order in which WriteFields sets
        // them does not affect the text. Comparing with == would be weaker, since it takes 2 and
        // 2.0 as equal.
        const json written = c.readAndWrite(c.wire, error);
        EXPECT_FALSE(error) << *error;
        // dump() tells an integer from a float or a string, and null from absent.
        EXPECT_EQ(written.dump(), c.wire.dump());
    }
}

TEST(BackendResultsTest, TheServerLeavesOutWhatWasNotAsked) {
    LoginResult login;
    login.sessionTicket = "t";
    // Only the second section, the inventory, is asked for. Currency and title data are filled in
    // below on purpose: they must be left out because of their flags, not because they are empty.
    // The inventory is the reverse case, empty but asked for, and so is written as an empty list.
    login.sections = {false, true, false, false};
    login.virtualCurrency = {{"CO", 1}};
    login.titleData = {{"k", "v"}};
    const json payload = WriteFields(login)["InfoResultPayload"];
    EXPECT_EQ(payload.dump(), json({{"UserInventory", json::array()}}).dump());

    // A refused function writes its error in place of a FunctionResult, and CloudScriptRefusal
    // gets the name and message back from those same fields. This is how a client can tell a
    // refusal from a result.
    CloudScriptResult refused;
    refused.functionName = "boxOpen";
    refused.error = CloudScriptError{"NoBox", "no such box"};
    const json data = WriteFields(refused);
    EXPECT_FALSE(data.contains("FunctionResult"));
    ASSERT_TRUE(CloudScriptRefusal(data));
    EXPECT_EQ(CloudScriptRefusal(data)->name, "NoBox");
    EXPECT_EQ(CloudScriptRefusal(data)->message, "no such box");
}

TEST(BackendResultsTest, AbsentAndNullFieldsKeepTheirDefaults) {
    InventoryResult inventory;
    // An explicit null counts as absent: no error, and the list stays empty.
    EXPECT_FALSE(FromJson(json::parse(R"({"Inventory":null,"VirtualCurrency":{}})"), inventory));
    EXPECT_TRUE(inventory.inventory.empty());

    LoginResult login;
    // The ticket alone is enough for a valid sign-in; the table of malformed results below shows
    // that leaving it out is an error.
    EXPECT_FALSE(FromJson(json{{"SessionTicket", "t"}}, login));
    EXPECT_FALSE(login.displayName);
    EXPECT_TRUE(login.inventory.empty());

    CloudScriptResult cloud;
    // The default is an empty object, not null, so callers can look up keys in functionResult
    // without checking its type first.
    EXPECT_FALSE(FromJson(json::parse(R"({"FunctionResult":null})"), cloud));
    EXPECT_TRUE(cloud.functionResult.is_object());

    ItemInstance item;
    EXPECT_FALSE(FromJson(json{{"ItemId", "a"}}, item));
    // Stays unset instead of becoming 0, so an item without a count differs from one with no uses
    // left.
    EXPECT_FALSE(item.remainingUses);
}

// One bad answer and the text its error must contain. The wire is kept as JSON text and parsed in
// the loop; it must be valid JSON, since json::parse throws on bad syntax and only the shape is
// meant to be wrong.
struct MalformedCase {
    const char* name;
    std::function<DecodeError(const json&)> read;
    const char* wire;
    const char* names;  ///< part of the message
};

// Like ReadAndWrite but keeps only the error, as the record is of no interest once reading has
// failed.
template <typename Result>
DecodeError Read(const json& wire) {
    Result result{};
    return FromJson(wire, result);
}

TEST(BackendResultsTest, AResultOfTheWrongShapeIsAnErrorNamingTheField) {
    // Values are never converted: "5" is refused for a number and 120 for a string. The range
    // cases sit one step outside 32 bits, 2147483648 above and -2147483649 below. Paths count list
    // entries from 0, so a valid first catalog item followed by a bad one must be reported as
    // Catalog[1].
    const std::vector<MalformedCase> cases = {
        {"data not an object", Read<CatalogResult>, R"([1])", "data must be an object"},
        {"no ticket", Read<LoginResult>, R"({"PlayFabId":"P"})", "SessionTicket"},
        {"payload not an object", Read<LoginResult>,
         R"({"SessionTicket":"t","InfoResultPayload":3})", "data.InfoResultPayload"},
        {"name of the wrong type", Read<LoginResult>,
         R"({"SessionTicket":"t","InfoResultPayload":{"AccountInfo":{"TitleInfo":{"DisplayName":1}}}})",
         "TitleInfo.DisplayName"},
        {"item not an object", Read<LoginResult>,
         R"({"SessionTicket":"t","InfoResultPayload":{"UserInventory":[1]}})", "UserInventory[0]"},
        {"recharge field", Read<InventoryResult>,
         R"({"VirtualCurrencyRechargeTimes":{"AD":{"RechargeMax":"5"}}})",
         "VirtualCurrencyRechargeTimes.AD.RechargeMax"},
        {"balance beyond 32 bits", Read<InventoryResult>,
         R"({"VirtualCurrency":{"CO":2147483648}})", "VirtualCurrency.CO"},
        {"balance a float", Read<InventoryResult>, R"({"VirtualCurrency":{"CO":1.5}})",
         "VirtualCurrency.CO"},
        {"catalog item field", Read<CatalogResult>, R"({"Catalog":[{"ItemId":"a"},{"ItemId":5}]})",
         "Catalog[1].ItemId"},
        {"tags", Read<CatalogResult>, R"({"Catalog":[{"Tags":["a",2]}]})", "Catalog[0].Tags"},
        {"bundle", Read<CatalogResult>, R"({"Catalog":[{"Bundle":[]}]})", "Catalog[0].Bundle"},
        {"list not a list", Read<PurchaseResult>, R"({"Items":{}})", "data.Items"},
        {"remaining uses", Read<RedeemCouponResult>, R"({"GrantedItems":[{"RemainingUses":"1"}]})",
         "GrantedItems[0].RemainingUses"},
        {"user data value", Read<UserDataResult>, R"({"Data":{"exp":{"Value":120}}})",
         "Data.exp.Value"},
        {"title data value", Read<TitleDataResult>, R"({"Data":{"a":1}})", "data.Data"},
        {"position", Read<LeaderboardResult>, R"({"Leaderboard":[{"Position":-2147483649}]})",
         "Leaderboard[0].Position"},
        {"next reset", Read<LeaderboardResult>, R"({"NextReset":false})", "NextReset"},
        {"function result", Read<CloudScriptResult>, R"({"FunctionResult":[1]})", "FunctionResult"},
        {"logs", Read<CloudScriptResult>, R"({"Logs":[{"Level":1}]})", "Logs[0].Level"},
        {"url", Read<ContentUrlResult>, R"({"URL":{}})", "data.URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodeError error = c.read(json::parse(c.wire));
        // Fatal, because the next line dereferences the error, which is empty when reading
        // succeeded.
        ASSERT_TRUE(error);
        // Looks for a part of the message only, so its wording may change as long as the path to
        // the field stays in it.
        EXPECT_NE(error->find(c.names), std::string::npos) << *error;
    }
}

}  // namespace
}  // namespace quillet::backend
