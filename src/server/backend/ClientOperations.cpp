/*
 * Carries out the operations a game client can call: sign-in and linking, display names, title and
 * player data, catalog, purchases, coupons, leaderboards and content links. Each handler gets a
 * filled request record and a context with the open transaction, the time and the player the
 * ticket named, and returns either a refusal or the fields of the answer. None of them commits;
 * the caller does that after a success. Purchases and coupons lean on this, since they may fail
 * after writing and count on those writes being dropped.
 */
#include "server/backend/ClientOperations.h"

#include <algorithm>
#include <limits>

#include "server/backend/Accounts.h"
#include "server/backend/Catalog.h"
#include "server/backend/Coupons.h"
#include "server/backend/DisplayNames.h"
#include "server/backend/Inventory.h"
#include "server/backend/Leaderboards.h"
#include "server/backend/TitleData.h"
#include "server/backend/Wallet.h"
#include "services/backend/wire/BackendCodec.h"

namespace quillet::backendd {

using backend::ErrorKind;
using nlohmann::json;

namespace {

/// A new account's starting coins, tickets, box and hero.
void GiveStartingGrants(OperationContext& c, const std::string& playerId) {
    // Runs in the same transaction that creates the account, so an account is not left behind
    // without its coins and items if the sign-in fails.
    Wallet wallet(c.tx, c.rules, c.now);
    for (const auto& [code, amount] : c.rules.newAccountCurrencies())
        wallet.Add(playerId, code, amount);
    Grants grants(c.tx, c.rules, c.now);
    // The granted instances are not needed here: if the login asked for the inventory, SignIn
    // reads it from the store afterwards.
    std::vector<backend::ItemInstance> ignored;
    for (const auto& item : c.rules.newAccountItems()) grants.Give(playerId, item, ignored);
}

OperationReply SignIn(OperationContext& c, IdentityKind kind, const std::string& titleId,
                      const std::string& identifier, bool create,
                      const backend::InfoRequest& info) {
    // Checked before any lookup, so a client of another title can neither find nor create an
    // account.
    if (titleId != c.titleId)
        return OperationReply::Fail(ErrorKind::InvalidTitleId, "unknown TitleId " + titleId);

    // Set by CreateWithIdentity rather than assumed from the failed lookup. The starting grants
    // depend on it, so they are given only when this call really made the account.
    bool created = false;
    auto playerId = Accounts::FindByIdentity(c.tx, kind, identifier);
    if (!playerId) {
        if (!create)
            return OperationReply::Fail(ErrorKind::AccountNotFound,
                                        "no account for this id; set CreateAccount to make one");
        playerId = Accounts::CreateWithIdentity(c.tx, kind, identifier, c.now, created);
        if (created) GiveStartingGrants(c, *playerId);
    }
    // A sign-in reaches its handler without a locked player, because there was no ticket to name
    // one. The lock is taken here, before the login time and the ticket are written.
    Accounts::Lock(c.tx, *playerId);
    Accounts::TouchLogin(c.tx, *playerId, c.now);
    const std::string ticket = Accounts::IssueTicket(c.tx, *playerId, c.now);
    // Loaded after the login was recorded and any grants were given, so the answer shows the
    // account as this sign-in leaves it.
    auto player = Accounts::Load(c.tx, *playerId);
    if (!player) return OperationReply::Fail(ErrorKind::InternalServerError, "account vanished");
    c.log.Info("ClientOperations.SignIn: player {} ({}{})", *playerId, IdentityKindName(kind),
               created ? ", new" : "");

    backend::LoginResult result;
    result.sessionTicket = ticket;
    result.playerId = *playerId;
    result.newlyCreated = created;
    result.lastLoginTime = FormatIso8601(player->lastLoginAt);
    result.createdAt = FormatIso8601(player->createdAt);
    result.displayName = player->displayName;
    // The requested sections travel with the result, and the tests below use the same flags, so a
    // section nobody asked for costs no query.
    result.sections = info;
    if (info.inventory) result.inventory = Inventory::List(c.tx, *playerId);
    // Balances returns the amounts and fills the recharge times through the pointer, so both parts
    // of the answer come from one call.
    if (info.currency)
        result.virtualCurrency =
            Wallet(c.tx, c.rules, c.now).Balances(*playerId, &result.rechargeTimes);
    // No key list means no filter, as in GetTitleData when the request names no keys.
    if (info.titleData) result.titleData = TitleData::Get(c.tx, std::nullopt);
    return OperationReply::Ok(backend::WriteFields(result));
}

OperationReply LinkIdentity(OperationContext& c, IdentityKind kind, const std::string& identifier,
                            bool force) {
    // Link makes the decision and reports one of four outcomes; force is passed through to it. The
    // two refusals differ in which side is taken: the id belongs to another player, or this player
    // already has another id of that kind.
    switch (Accounts::Link(c.tx, kind, identifier, c.playerId, force, c.now)) {
        case LinkOutcome::ClaimedByAnother:
            return OperationReply::Fail(ErrorKind::LinkedIdentifierAlreadyClaimed,
                                        "the id is linked to another account");
        case LinkOutcome::PlayerHasAnother:
            return OperationReply::Fail(ErrorKind::AccountAlreadyLinked,
                                        "this account is linked to another id of that kind");
        // Repeating a link that already exists counts as success, so a client can send the request
        // again after losing the answer.
        case LinkOutcome::Linked:
        case LinkOutcome::AlreadyLinkedHere:
            break;
    }
    c.log.Info("ClientOperations.Link: player {} ({})", c.playerId, IdentityKindName(kind));
    return OperationReply::Ok(json::object());
}

/// Checks a PlayFabId the request may carry: a ticket reads its own player only.
std::optional<OperationReply> RefuseOtherPlayer(OperationContext& c,
                                                const std::optional<std::string>& other) {
    // A request without an id means the caller's own player. The handlers go on to use c.playerId
    // and not the id from the request.
    if (other && *other != c.playerId)
        return OperationReply::Fail(ErrorKind::NotAuthorized, "a ticket reads its own player only");
    return std::nullopt;
}

std::optional<StatisticInfo> KnownStatistic(OperationContext& c, const std::string& name) {
    // Only these two names are served. Any other is turned down before the store is asked, and the
    // callers answer StatisticNotFound.
    if (name != kBestScore && name != kRating) return std::nullopt;
    return Leaderboards::Info(c.tx, name);
}

json LeaderboardData(const StatisticInfo& info, std::vector<backend::LeaderboardEntry> rows) {
    backend::LeaderboardResult result;
    result.leaderboard = std::move(rows);
    result.version = info.version;
    // The field stays unset for a statistic that has no scheduled reset.
    if (info.nextReset) result.nextReset = FormatIso8601(*info.nextReset);
    return backend::WriteFields(result);
}

}  // namespace

OperationReply ClientOperations::LoginWithCustomId(OperationContext& c,
                                                   const backend::LoginWithCustomIdRequest& r) {
    // The kind is part of the lookup, so the id is searched among custom ids only. An Android
    // device id goes through the same steps under its own kind.
    return SignIn(c, IdentityKind::CustomId, r.titleId, r.customId, r.createAccount, r.info);
}

OperationReply ClientOperations::LoginWithAndroidDeviceId(
    OperationContext& c, const backend::LoginWithAndroidDeviceIdRequest& r) {
    return SignIn(c, IdentityKind::AndroidDevice, r.titleId, r.androidDeviceId, r.createAccount,
                  r.info);
}

OperationReply ClientOperations::LinkCustomId(OperationContext& c,
                                              const backend::LinkCustomIdRequest& r) {
    return LinkIdentity(c, IdentityKind::CustomId, r.customId, r.forceLink);
}

OperationReply ClientOperations::LinkGameCenterAccount(
    OperationContext& c, const backend::LinkGameCenterAccountRequest& r) {
    // Unlike a login, linking needs a ticket: the Game Center id is attached to the player that
    // the ticket named.
    return LinkIdentity(c, IdentityKind::GameCenter, r.gameCenterId, r.forceLink);
}

OperationReply ClientOperations::UpdateUserTitleDisplayName(OperationContext& c,
                                                            const backend::DisplayNameRequest& r) {
    // Tested before Claim, so a malformed name never takes up a tail.
    if (!DisplayNames::IsValid(r.displayName))
        return OperationReply::Fail(ErrorKind::InvalidParams,
                                    "DisplayName must be 3 to 25 characters with something to "
                                    "see, without control or direction characters and without "
                                    "spaces at either end");
    // The answer carries the name as held: another tail when someone had this one.
    auto held = DisplayNames::Claim(c.tx, c.playerId, r.displayName, c.random);
    // Nothing comes back only when every tail of the name is taken. Otherwise the held name may
    // differ from the requested one, which is why *held is stored and returned below, not
    // r.displayName.
    if (!held)
        return OperationReply::Fail(ErrorKind::NameNotAvailable,
                                    "another player holds this name and every tail of it");
    // The claim and the name on the account are written in one transaction, so one cannot be kept
    // without the other.
    Accounts::SetDisplayName(c.tx, c.playerId, *held);
    return OperationReply::Ok(backend::WriteFields(backend::DisplayNameResult{*held}));
}

OperationReply ClientOperations::GetTitleData(OperationContext& c,
                                              const backend::TitleDataRequest& r) {
    backend::TitleDataResult result;
    result.data = TitleData::Get(c.tx, r.keys);
    return OperationReply::Ok(backend::WriteFields(result));
}

OperationReply ClientOperations::GetUserReadOnlyData(OperationContext& c,
                                                     const backend::UserDataRequest& r) {
    if (auto refused = RefuseOtherPlayer(c, r.playFabId)) return *refused;
    auto player = Accounts::Load(c.tx, c.playerId);
    // The ticket was accepted but the player's row could not be loaded; the client is told that it
    // is not signed in.
    if (!player) return OperationReply::Fail(ErrorKind::NotAuthenticated, "no such player");
    // One time stamp serves both values, since the player row keeps a single update time for them.
    const std::string updated = FormatIso8601(player->dataUpdatedAt);
    // Experience and level are numbers in the player row; the wire format carries user data as
    // text, so 12 is sent as "12".
    const std::map<std::string, std::string> values = {{"exp", std::to_string(player->exp)},
                                                       {"level", std::to_string(player->level)}};
    const auto& keys = r.keys;
    backend::UserDataResult result;
    // Without a key list both values are returned. With ["level"] only the level is, an empty list
    // gives none, and a key that is not known is left out without an error.
    for (const auto& [key, value] : values)
        if (!keys || std::find(keys->begin(), keys->end(), key) != keys->end())
            result.data[key] = {value, updated};
    result.dataVersion = player->dataVersion;
    return OperationReply::Ok(backend::WriteFields(result));
}

OperationReply ClientOperations::GetCatalogItems(OperationContext& c,
                                                 const backend::CatalogRequest&) {
    backend::CatalogResult result;
    // Only the item part goes out; the usage count stays on the server. Hidden items are included
    // as well, so hiding them in the display is up to the client.
    for (auto& entry : CatalogTable::All(c.tx)) result.catalog.push_back(std::move(entry.item));
    return OperationReply::Ok(backend::WriteFields(result));
}

OperationReply ClientOperations::GetUserInventory(OperationContext& c,
                                                  const backend::InventoryRequest&) {
    backend::InventoryResult result;
    Wallet wallet(c.tx, c.rules, c.now);
    // Both queries go out together and are answered in one round trip.
    const Prefetched balances = wallet.SendBalances(c.playerId);
    const Prefetched items = Inventory::SendList(c.tx, c.playerId);
    // Uses the query sent above instead of issuing a new one, and fills the recharge times along
    // the way, so it has to run before the result is written out.
    result.virtualCurrency = wallet.Balances(balances, &result.rechargeTimes);
    result.inventory = Inventory::List(c.tx, items);
    return OperationReply::Ok(backend::WriteFields(result));
}

OperationReply ClientOperations::PurchaseItem(OperationContext& c,
                                              const backend::PurchaseRequest& r) {
    const std::string& itemId = r.itemId;
    const std::string& currency = r.virtualCurrency;
    const int price = r.price;
    // The checks go from the item to the player: it exists, is for sale, has a price in this
    // currency, costs what the client believes, is not owned yet, and can be paid for. Spend is
    // the first step that takes anything.
    auto entry = CatalogTable::Find(c.tx, itemId);
    if (!entry) return OperationReply::Fail(ErrorKind::ItemNotFound, "no catalog item " + itemId);
    const auto& prices = entry->item.virtualCurrencyPrices;
    // A hidden hero cannot be bought even if it has a price. A hidden item of another kind can, as
    // long as a price is listed.
    if (prices.empty() || (entry->IsHero() && entry->IsHidden()))
        return OperationReply::Fail(ErrorKind::ItemNotForSale, itemId + " is not for sale");
    auto listed = prices.find(currency);
    if (listed == prices.end())
        return OperationReply::Fail(ErrorKind::WrongVirtualCurrency,
                                    itemId + " has no price in " + currency);
    // The client states the price it showed. If the catalog says 100 and the request says 80, the
    // purchase is refused rather than charged at either amount, and past this point price equals
    // the listed one.
    if (listed->second != price)
        return OperationReply::Fail(
            ErrorKind::WrongPrice,
            itemId + " costs " + std::to_string(listed->second) + " " + currency);
    // Only lasting single items are limited to one per player. Bundles and consumables may be
    // bought again, and for them the inventory lookup is skipped.
    if (!entry->IsBundle() && !entry->usageCount && Inventory::Find(c.tx, c.playerId, itemId))
        return OperationReply::Fail(ErrorKind::ItemAlreadyOwned, "the player owns " + itemId);
    // Paying comes before granting, so a player who lacks the funds is refused before any item is
    // handed out.
    if (!Wallet(c.tx, c.rules, c.now).Spend(c.playerId, currency, price))
        return OperationReply::Fail(ErrorKind::InsufficientFunds,
                                    "not enough " + currency + " for " + itemId);
    std::vector<backend::ItemInstance> granted;
    // The price has been taken by now. The failure reply keeps the transaction from being
    // committed, so the player gets the currency back along with losing any items granted so far.
    if (!Grants(c.tx, c.rules, c.now).Give(c.playerId, *entry, granted))
        return OperationReply::Fail(ErrorKind::InternalServerError,
                                    itemId + " bundles an item the catalog lacks");
    c.log.Info("ClientOperations.PurchaseItem: player {} bought {} for {} {}", c.playerId, itemId,
               price, currency);
    return OperationReply::Ok(backend::WriteFields(backend::PurchaseResult{std::move(granted)}));
}

OperationReply ClientOperations::RedeemCoupon(OperationContext& c,
                                              const backend::RedeemCouponRequest& r) {
    const std::string& code = r.couponCode;
    // Filled by Redeem on success; the refusals below return without looking at it. A code of the
    // wrong form skips the store and gets the same answer as an unknown one.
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
        // The coupon now counts as redeemed by this player, but only within the open transaction.
        case CouponRefusal::None:
            break;
    }
    std::vector<backend::ItemInstance> granted;
    Grants grants(c.tx, c.rules, c.now);
    // Instances from every item collect in one list for the answer. If one item is missing from
    // the catalog, the failure undoes the redemption too, so the code can still be used later.
    for (const auto& item : coupon.items)
        if (!grants.Give(c.playerId, item, granted))
            return OperationReply::Fail(ErrorKind::InternalServerError,
                                        "the coupon gives an item the catalog lacks");
    // The coins are credited to the balance but do not appear in the answer, which lists item
    // instances only.
    Wallet(c.tx, c.rules, c.now).Add(c.playerId, "CO", coupon.coins);
    c.log.Info("ClientOperations.RedeemCoupon: player {} redeemed a coupon", c.playerId);
    return OperationReply::Ok(
        backend::WriteFields(backend::RedeemCouponResult{std::move(granted)}));
}

OperationReply ClientOperations::GetLeaderboard(OperationContext& c,
                                                const backend::LeaderboardRequest& r) {
    const std::string& name = r.statisticName;
    const int start = r.startPosition;
    const int count = r.maxResultsCount;
    // Holds the current version, which is used both to select the rows and to label the answer, so
    // the two always belong to the same period.
    auto info = KnownStatistic(c, name);
    if (!info)
        return OperationReply::Fail(ErrorKind::StatisticNotFound, "unknown statistic " + name);
    return OperationReply::Ok(
        LeaderboardData(*info, Leaderboards::Top(c.tx, name, info->version, start, count)));
}

OperationReply ClientOperations::GetLeaderboardAroundPlayer(
    OperationContext& c, const backend::LeaderboardAroundPlayerRequest& r) {
    const std::string& name = r.statisticName;
    const int count = r.maxResultsCount;
    // Refused before the statistic is looked up, so asking for another player gives NotAuthorized
    // even when the statistic name is wrong too.
    if (auto refused = RefuseOtherPlayer(c, r.playFabId)) return *refused;
    auto info = KnownStatistic(c, name);
    if (!info)
        return OperationReply::Fail(ErrorKind::StatisticNotFound, "unknown statistic " + name);
    // The rows are taken around the ticket's player, again from the version read just above.
    return OperationReply::Ok(
        LeaderboardData(*info, Leaderboards::Around(c.tx, name, info->version, c.playerId, count)));
}

OperationReply ClientOperations::GetContentDownloadUrl(OperationContext& c,
                                                       const backend::ContentUrlRequest& r) {
    const std::string& key = r.key;
    // A link is given only for a key that the loaded content holds. For the key "a.bin" it is the
    // public address followed by /Content/a.bin, or the path of the file itself when no public
    // address is set.
    const auto* file = c.content.Find(key);
    if (!file) return OperationReply::Fail(ErrorKind::ContentNotFound, "no content " + key);
    // Without an HTTP front (the in-process backend) the file itself is the address.
    const std::string url =
        c.publicUrl.empty() ? "file://" + file->path.string() : c.publicUrl + "/Content/" + key;
    return OperationReply::Ok(backend::WriteFields(backend::ContentUrlResult{url}));
}

}  // namespace quillet::backendd
