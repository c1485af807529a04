#include "server/backend/ClientOperations.h"

#include <algorithm>
#include <limits>

#include "server/backend/Accounts.h"
#include "server/backend/Catalog.h"
#include "server/backend/Coupons.h"
#include "server/backend/Inventory.h"
#include "server/backend/Leaderboards.h"
#include "server/backend/RequestReader.h"
#include "server/backend/TitleData.h"
#include "server/backend/Wallet.h"
#include "services/backend/wire/BackendCodec.h"

namespace quillet::backendd {

using backend::ErrorKind;
using nlohmann::json;

namespace {

constexpr long long kIntMax = std::numeric_limits<int>::max();
constexpr size_t kMaxIdLength = 100;

OperationReply Invalid(const RequestReader& r) {
    return OperationReply::Fail(ErrorKind::InvalidParams, r.error());
}

json Items(const std::vector<backend::ItemInstance>& items) {
    json out = json::array();
    for (const auto& item : items) out.push_back(backend::ToJson(item));
    return out;
}

json Recharges(const std::map<std::string, backend::CurrencyRecharge>& recharge) {
    json out = json::object();
    for (const auto& [code, info] : recharge) out[code] = backend::ToJson(info);
    return out;
}

json Entries(const std::vector<backend::LeaderboardEntry>& entries) {
    json out = json::array();
    for (const auto& e : entries) {
        json row = {
            {"PlayFabId", e.playFabId}, {"StatValue", e.statValue}, {"Position", e.position}};
        if (!e.displayName.empty()) row["DisplayName"] = e.displayName;
        out.push_back(std::move(row));
    }
    return out;
}

/// A new account's starting coins, tickets, box and hero.
void GiveStartingGrants(OperationContext& c, const std::string& playerId) {
    Wallet wallet(c.tx, c.rules, c.now);
    for (const auto& [code, amount] : c.rules.newAccountCurrencies())
        wallet.Add(playerId, code, amount);
    Grants grants(c.tx, c.rules, c.now);
    std::vector<backend::ItemInstance> ignored;
    for (const auto& item : c.rules.newAccountItems()) grants.Give(playerId, item, ignored);
}

OperationReply SignIn(OperationContext& c, IdentityKind kind, const char* idField) {
    RequestReader r(c.body);
    const std::string titleId = r.Text("TitleId", 1, 16);
    const std::string identifier = r.Text(idField, 1, kMaxIdLength);
    const bool create = r.Bool("CreateAccount", false);
    if (kind == IdentityKind::AndroidDevice) {
        r.OptionalText("AndroidDevice", 200);
        r.OptionalText("OS", 200);
    }
    bool wantAccount = false, wantInventory = false, wantCurrency = false, wantTitle = false;
    if (const json* info = r.OptionalObject("InfoRequestParameters")) {
        RequestReader flags(*info);
        wantAccount = flags.Bool("GetUserAccountInfo", false);
        wantInventory = flags.Bool("GetUserInventory", false);
        wantCurrency = flags.Bool("GetUserVirtualCurrency", false);
        wantTitle = flags.Bool("GetTitleData", false);
        if (!flags.ok()) r.Fail("InfoRequestParameters." + flags.error());
    }
    if (!r.ok()) return Invalid(r);
    if (titleId != c.titleId)
        return OperationReply::Fail(ErrorKind::InvalidTitleId, "unknown TitleId " + titleId);

    bool created = false;
    auto playerId = Accounts::FindByIdentity(c.tx, kind, identifier);
    if (!playerId) {
        if (!create)
            return OperationReply::Fail(ErrorKind::AccountNotFound,
                                        "no account for this id; set CreateAccount to make one");
        playerId = Accounts::CreateWithIdentity(c.tx, kind, identifier, c.now, created);
        if (created) GiveStartingGrants(c, *playerId);
    }
    Accounts::Lock(c.tx, *playerId);
    Accounts::TouchLogin(c.tx, *playerId, c.now);
    const std::string ticket = Accounts::IssueTicket(c.tx, *playerId, c.now);
    auto player = Accounts::Load(c.tx, *playerId);
    if (!player) return OperationReply::Fail(ErrorKind::InternalServerError, "account vanished");
    c.log.Info("ClientOperations.SignIn: player {} ({}{})", *playerId, IdentityKindName(kind),
               created ? ", new" : "");

    json payload = json::object();
    if (wantAccount) {
        json title = {{"Created", FormatIso8601(player->createdAt)},
                      {"LastLogin", FormatIso8601(player->lastLoginAt)}};
        if (player->displayName) title["DisplayName"] = *player->displayName;
        payload["AccountInfo"] = {{"PlayFabId", *playerId},
                                  {"Created", FormatIso8601(player->createdAt)},
                                  {"TitleInfo", std::move(title)}};
    }
    if (wantInventory) payload["UserInventory"] = Items(Inventory::List(c.tx, *playerId));
    if (wantCurrency) {
        std::map<std::string, backend::CurrencyRecharge> recharge;
        payload["UserVirtualCurrency"] =
            Wallet(c.tx, c.rules, c.now).Balances(*playerId, &recharge);
        payload["UserVirtualCurrencyRechargeTimes"] = Recharges(recharge);
    }
    if (wantTitle) payload["TitleData"] = TitleData::Get(c.tx, std::nullopt);
    return OperationReply::Ok({{"SessionTicket", ticket},
                               {"PlayFabId", *playerId},
                               {"NewlyCreated", created},
                               {"LastLoginTime", FormatIso8601(player->lastLoginAt)},
                               {"InfoResultPayload", std::move(payload)}});
}

OperationReply LinkIdentity(OperationContext& c, IdentityKind kind, const char* idField) {
    RequestReader r(c.body);
    const std::string identifier = r.Text(idField, 1, kMaxIdLength);
    const bool force = r.Bool("ForceLink", false);
    if (!r.ok()) return Invalid(r);
    switch (Accounts::Link(c.tx, kind, identifier, c.playerId, force, c.now)) {
        case LinkOutcome::ClaimedByAnother:
            return OperationReply::Fail(ErrorKind::LinkedIdentifierAlreadyClaimed,
                                        "the id is linked to another account");
        case LinkOutcome::PlayerHasAnother:
            return OperationReply::Fail(ErrorKind::AccountAlreadyLinked,
                                        "this account is linked to another id of that kind");
        case LinkOutcome::Linked:
        case LinkOutcome::AlreadyLinkedHere:
            break;
    }
    c.log.Info("ClientOperations.Link: player {} ({})", c.playerId, IdentityKindName(kind));
    return OperationReply::Ok(json::object());
}

/// Checks a PlayFabId the request may carry: a ticket reads its own player only.
std::optional<OperationReply> RefuseOtherPlayer(OperationContext& c, RequestReader& r) {
    auto other = r.OptionalText("PlayFabId", kMaxIdLength);
    if (!r.ok()) return Invalid(r);
    if (other && *other != c.playerId)
        return OperationReply::Fail(ErrorKind::NotAuthorized, "a ticket reads its own player only");
    return std::nullopt;
}

std::optional<StatisticInfo> KnownStatistic(OperationContext& c, const std::string& name) {
    if (name != kBestScore && name != kRating) return std::nullopt;
    return Leaderboards::Info(c.tx, name);
}

json LeaderboardData(const StatisticInfo& info,
                     const std::vector<backend::LeaderboardEntry>& rows) {
    json data = {{"Leaderboard", Entries(rows)}, {"Version", info.version}};
    if (info.nextReset) data["NextReset"] = FormatIso8601(*info.nextReset);
    return data;
}

}  // namespace

OperationReply ClientOperations::LoginWithCustomId(OperationContext& c) {
    return SignIn(c, IdentityKind::CustomId, "CustomId");
}

OperationReply ClientOperations::LoginWithAndroidDeviceId(OperationContext& c) {
    return SignIn(c, IdentityKind::AndroidDevice, "AndroidDeviceId");
}

OperationReply ClientOperations::LinkCustomId(OperationContext& c) {
    return LinkIdentity(c, IdentityKind::CustomId, "CustomId");
}

OperationReply ClientOperations::LinkGameCenterAccount(OperationContext& c) {
    return LinkIdentity(c, IdentityKind::GameCenter, "GameCenterId");
}

OperationReply ClientOperations::UpdateUserTitleDisplayName(OperationContext& c) {
    RequestReader r(c.body);
    const std::string name = r.Text("DisplayName", 1, 100);
    if (!r.ok()) return Invalid(r);
    if (!IsValidDisplayName(name))
        return OperationReply::Fail(ErrorKind::InvalidParams,
                                    "DisplayName must be 3 to 25 characters without control "
                                    "characters");
    Accounts::SetDisplayName(c.tx, c.playerId, name);
    return OperationReply::Ok({{"DisplayName", name}});
}

OperationReply ClientOperations::GetTitleData(OperationContext& c) {
    RequestReader r(c.body);
    auto keys = r.OptionalTextList("Keys", 100, 100);
    if (!r.ok()) return Invalid(r);
    return OperationReply::Ok({{"Data", TitleData::Get(c.tx, keys)}});
}

OperationReply ClientOperations::GetUserReadOnlyData(OperationContext& c) {
    RequestReader r(c.body);
    auto keys = r.OptionalTextList("Keys", 100, 100);
    if (auto refused = RefuseOtherPlayer(c, r)) return *refused;
    auto player = Accounts::Load(c.tx, c.playerId);
    if (!player) return OperationReply::Fail(ErrorKind::NotAuthenticated, "no such player");
    const std::string updated = FormatIso8601(player->dataUpdatedAt);
    const std::map<std::string, std::string> values = {{"exp", std::to_string(player->exp)},
                                                       {"level", std::to_string(player->level)}};
    json data = json::object();
    for (const auto& [key, value] : values)
        if (!keys || std::find(keys->begin(), keys->end(), key) != keys->end())
            data[key] = {{"Value", value}, {"LastUpdated", updated}};
    return OperationReply::Ok({{"Data", std::move(data)}, {"DataVersion", player->dataVersion}});
}

OperationReply ClientOperations::GetCatalogItems(OperationContext& c) {
    RequestReader r(c.body);
    r.OptionalText("CatalogVersion", 100);
    if (!r.ok()) return Invalid(r);
    json catalog = json::array();
    for (const auto& entry : CatalogTable::All(c.tx))
        catalog.push_back(backend::ToJson(entry.item));
    return OperationReply::Ok({{"Catalog", std::move(catalog)}});
}

OperationReply ClientOperations::GetUserInventory(OperationContext& c) {
    std::map<std::string, backend::CurrencyRecharge> recharge;
    auto balances = Wallet(c.tx, c.rules, c.now).Balances(c.playerId, &recharge);
    return OperationReply::Ok({{"Inventory", Items(Inventory::List(c.tx, c.playerId))},
                               {"VirtualCurrency", balances},
                               {"VirtualCurrencyRechargeTimes", Recharges(recharge)}});
}

OperationReply ClientOperations::PurchaseItem(OperationContext& c) {
    RequestReader r(c.body);
    const std::string itemId = r.Text("ItemId", 1, 64);
    const std::string currency = r.Text("VirtualCurrency", 2, 2);
    const int price = r.Int("Price", 0, kIntMax);
    r.OptionalText("CatalogVersion", 100);
    r.OptionalText("StoreId", 100);
    if (!r.ok()) return Invalid(r);

    auto entry = CatalogTable::Find(c.tx, itemId);
    if (!entry) return OperationReply::Fail(ErrorKind::ItemNotFound, "no catalog item " + itemId);
    const auto& prices = entry->item.virtualCurrencyPrices;
    if (prices.empty() || (entry->IsHero() && entry->IsHidden()))
        return OperationReply::Fail(ErrorKind::ItemNotForSale, itemId + " is not for sale");
    auto listed = prices.find(currency);
    if (listed == prices.end())
        return OperationReply::Fail(ErrorKind::WrongVirtualCurrency,
                                    itemId + " has no price in " + currency);
    if (listed->second != price)
        return OperationReply::Fail(
            ErrorKind::WrongPrice,
            itemId + " costs " + std::to_string(listed->second) + " " + currency);
    if (!entry->IsBundle() && !entry->usageCount && Inventory::Find(c.tx, c.playerId, itemId))
        return OperationReply::Fail(ErrorKind::ItemAlreadyOwned, "the player owns " + itemId);
    if (!Wallet(c.tx, c.rules, c.now).Spend(c.playerId, currency, price))
        return OperationReply::Fail(ErrorKind::InsufficientFunds,
                                    "not enough " + currency + " for " + itemId);
    std::vector<backend::ItemInstance> granted;
    if (!Grants(c.tx, c.rules, c.now).Give(c.playerId, *entry, granted))
        return OperationReply::Fail(ErrorKind::InternalServerError,
                                    itemId + " bundles an item the catalog lacks");
    c.log.Info("ClientOperations.PurchaseItem: player {} bought {} for {} {}", c.playerId, itemId,
               price, currency);
    return OperationReply::Ok({{"Items", Items(granted)}});
}

OperationReply ClientOperations::RedeemCoupon(OperationContext& c) {
    RequestReader r(c.body);
    const std::string code = r.Text("CouponCode", 1, 100);
    r.OptionalText("CatalogVersion", 100);
    if (!r.ok()) return Invalid(r);
    CouponRecord coupon;
    const auto refusal = Coupons::IsValidCode(code)
                             ? Coupons::Redeem(c.tx, code, c.playerId, c.now, coupon)
                             : CouponRefusal::NotFound;
    switch (refusal) {
        case CouponRefusal::NotFound:
            return OperationReply::Fail(ErrorKind::CouponCodeNotFound, "unknown coupon code");
        case CouponRefusal::AlreadyRedeemed:
            return OperationReply::Fail(ErrorKind::CouponAlreadyRedeemed,
                                        "this coupon was redeemed already");
        case CouponRefusal::Exhausted:
            return OperationReply::Fail(ErrorKind::CouponCodeExhausted,
                                        "this coupon has no redemptions left");
        case CouponRefusal::None:
            break;
    }
    std::vector<backend::ItemInstance> granted;
    Grants grants(c.tx, c.rules, c.now);
    for (const auto& item : coupon.items)
        if (!grants.Give(c.playerId, item, granted))
            return OperationReply::Fail(ErrorKind::InternalServerError,
                                        "the coupon gives an item the catalog lacks");
    Wallet(c.tx, c.rules, c.now).Add(c.playerId, "CO", coupon.coins);
    c.log.Info("ClientOperations.RedeemCoupon: player {} redeemed a coupon", c.playerId);
    return OperationReply::Ok({{"GrantedItems", Items(granted)}});
}

OperationReply ClientOperations::GetLeaderboard(OperationContext& c) {
    RequestReader r(c.body);
    const std::string name = r.Text("StatisticName", 1, 64);
    const int start = r.OptionalInt("StartPosition", 0, 0, 1000000);
    const int count = r.OptionalInt("MaxResultsCount", 10, 1, 100);
    if (!r.ok()) return Invalid(r);
    auto info = KnownStatistic(c, name);
    if (!info)
        return OperationReply::Fail(ErrorKind::StatisticNotFound, "unknown statistic " + name);
    return OperationReply::Ok(
        LeaderboardData(*info, Leaderboards::Top(c.tx, name, info->version, start, count)));
}

OperationReply ClientOperations::GetLeaderboardAroundPlayer(OperationContext& c) {
    RequestReader r(c.body);
    const std::string name = r.Text("StatisticName", 1, 64);
    const int count = r.OptionalInt("MaxResultsCount", 1, 1, 100);
    if (auto refused = RefuseOtherPlayer(c, r)) return *refused;
    auto info = KnownStatistic(c, name);
    if (!info)
        return OperationReply::Fail(ErrorKind::StatisticNotFound, "unknown statistic " + name);
    return OperationReply::Ok(
        LeaderboardData(*info, Leaderboards::Around(c.tx, name, info->version, c.playerId, count)));
}

OperationReply ClientOperations::GetContentDownloadUrl(OperationContext& c) {
    RequestReader r(c.body);
    const std::string key = r.Text("Key", 1, 200);
    r.OptionalText("HttpMethod", 10);
    r.Bool("ThruCDN", false);
    if (!r.ok()) return Invalid(r);
    const auto* file = c.content.Find(key);
    if (!file) return OperationReply::Fail(ErrorKind::ContentNotFound, "no content " + key);
    // Without an HTTP front (the in-process backend) the file itself is the address.
    const std::string url =
        c.publicUrl.empty() ? "file://" + file->path.string() : c.publicUrl + "/Content/" + key;
    return OperationReply::Ok({{"URL", url}});
}

}  // namespace quillet::backendd
