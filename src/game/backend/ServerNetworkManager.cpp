/*
 * Signs the player in, loads the account and sends link, data and purchase requests to the
 * backend. Requests go out through Send, and the answers are written into account_ before the
 * caller's success callback runs. Sign-in is a chain: Login sends the request, OnLogin applies and
 * checks the answer and then loads catalog, player data and news in turn, and FinishLogin ends it
 * on each path. The login flags and the list of waiting callers tie these steps together, so a new
 * step in the chain must also end in FinishLogin.
 */
#include "game/backend/ServerNetworkManager.h"

#include "engine/DataPaths.h"
#include "engine/Machine.h"
#include "game/backend/SocialPlatformManager.h"
#include "game/backend/VersionNumber.h"
#include "game/flow/OptionManager.h"

namespace quillet {

namespace {

constexpr const char* kFreeCoinBundle = "free_coin_bundle";

std::string Detail(std::string_view text) {
    return std::string(Log::kDetail) + std::string(text);
}

// The pointer leads into the map and is good only as long as the map is; null means the key is
// absent, which differs from an empty value.
const std::string* Find(const std::map<std::string, std::string>& data, const char* key) {
    auto it = data.find(key);
    return it == data.end() ? nullptr : &it->second;
}

}  // namespace

ServerNetworkManager* ServerNetworkManager::Instance(Machine& machine) {
    return machine.Instance<ServerNetworkManager>();
}

// Both halves are needed: the backend already counts as signed in while the chain is still loading
// the account, and signedInFully_ alone would stay true after the backend's session has ended.
bool ServerNetworkManager::IsLoggedIn() const {
    auto* api = machine().services().Get<backend::BackendService>();
    return signedInFully_ && api && api->IsSignedIn();
}

// Logs a missing service under the operation's name and answers null, so callers have to test the
// result but need not log it again.
backend::BackendService* ServerNetworkManager::Backend(const char* operation) const {
    auto* api = machine().services().Get<backend::BackendService>();
    if (!api) machine().log().Errorf("{}: no backend service", operation);
    return api;
}

void ServerNetworkManager::LogFailure(const char* operation,
                                      const backend::BackendError& error) const {
    machine().log().Warning(std::string(operation) + ": " + error.message);
}

// The returned function can be called even when onFailure is empty, and it drops the kind of
// failure.
ServerNetworkManager::FailureCallback ServerNetworkManager::AnyFailure(Callback onFailure) {
    return [onFailure = std::move(onFailure)](AccountFailure) {
        if (onFailure) onFailure();
    };
}

DataPaths* ServerNetworkManager::DataFolder() const {
    return machine().services().Get<DataPaths>();
}

bool ServerNetworkManager::OnEditor() const {
    // The desktop build is where developers run the game; phones always run the live revision.
    return machine().device().platform == Platform::Desktop;
}

std::string ServerNetworkManager::RandomTail() {
    return std::to_string(machine().random().Range(1000, 9999));
}

// Without a social platform manager the achievement is passed over silently.
void ServerNetworkManager::CompleteAchievement(AchievemenType achievement) {
    if (auto* social = SocialPlatformManager::Instance(machine()))
        social->CompleteAchievement(achievement);
}

// ---- Sign-in -------------------------------------------------------------------------------

void ServerNetworkManager::Login(Callback onSuccess, FailureCallback onFailure) {
    // Here the success callback runs inside the call and nothing is sent or reloaded.
    if (IsLoggedIn()) {
        if (onSuccess) onSuccess();
        return;
    }
    // A second request while the chain runs waits for the same outcome.
    loginWaiters_.emplace_back(std::move(onSuccess), std::move(onFailure));
    // The caller has been queued just above, so returning here still gets it an answer from
    // FinishLogin.
    if (loginRunning_) return;
    // Set before sending, because without a backend Send fails at once and FinishLogin runs inside
    // this call; setting it afterwards would leave it true and block later sign-ins.
    loginRunning_ = true;
    // The flag may still be true from a session the backend has since ended. Left so, IsLoggedIn
    // would turn true as soon as the backend accepts the sign-in, before the account is loaded.
    signedInFully_ = false;

    Ref<ServerNetworkManager> self(this);
    auto onReply = [self](const backend::LoginResult& result) { self->OnLogin(result); };
    // Whatever the backend answered, a sign-in that did not go through is a network failure
    // to the lobby: it offers to try again.
    auto onError = [self](AccountFailure) { self->FinishLogin(AccountFailure::Network); };
    const backend::InfoRequest info;  // account, inventory, currencies and title data
    auto* options = OptionManager::Instance(machine());
    const std::string& key = account_.authKey;
    // Without an option manager the device sign-in below is used. Both ways send the same account
    // key and share the same reply and error handlers.
    if (options && options->LoginMode() == OptionManager::LoginModeType::PLATFORM_DEFAULT) {
        machine().log().Info("ServerNetworkManager.Login: Custom for Generic Social Platform");
        Send("ServerNetworkManager.Login", &backend::BackendService::LoginWithCustomId,
             backend::LoginWithCustomIdRequest{key, true, info}, onReply, onError);
    } else {
        machine().log().Info("ServerNetworkManager.Login: Android Device");
        const DeviceInfo& device = machine().device();
        Send("ServerNetworkManager.Login", &backend::BackendService::LoginWithAndroidDeviceId,
             backend::LoginWithAndroidDeviceIdRequest{key, device.model, device.operatingSystem,
                                                      true, info},
             onReply, onError);
    }
}

// Takes over the account from a successful sign-in answer and decides whether the chain goes on.
// The answer is applied before the title data is checked, so a player refused for maintenance or
// an old version still leaves these values in account_.
void ServerNetworkManager::OnLogin(const backend::LoginResult& result) {
    Log& log = machine().log();
    log.Info("ServerNetworkManager.OnLogin");
    // The default cap goes in before the title data is applied, so that a cap named there is the
    // one that stays.
    account_.maxLevel = MaxLevel;
    account_.ApplySignIn(result, RandomTail(), log);
    account_.ApplyTitleData(result.titleData, machine().device().platform, applicationVersion, log);
    switch (CheckTitleData(result.titleData)) {
        case Refusal::Maintenance:
            return FinishLogin(AccountFailure::InMaintenance);
        case Refusal::BelowMinVersion:
            return FinishLogin(AccountFailure::BelowMinVersion);
        case Refusal::None:
            break;
    }
    Ref<ServerNetworkManager> self(this);
    auto fail = [self] {
        if (self) self->FinishLogin(AccountFailure::Network);
    };
    // The loads are nested so that each starts only after the one before it has succeeded. The
    // first failure skips the rest and ends the sign-in as Network; the waiting callers hear
    // nothing until then or until the last step is done.
    GetCatalog(
        [self, fail] {
            if (!self) return;
            // Level and experience are loaded too, so the lobby and matchmaking see real ones.
            self->GetPlayerInfo(
                [self, fail] {
                    if (!self) return;
                    self->GetNewsImage(
                        [self] {
                            if (self) self->FinishLogin(std::nullopt);
                        },
                        fail);
                },
                fail);
        },
        fail);
}

// Ends the chain with one outcome for all waiting callers; no failure means success. Both flags
// are settled before the callbacks run, so a callback that asks IsLoggedIn sees the result, and
// one that calls Login after a failure starts a new chain.
void ServerNetworkManager::FinishLogin(std::optional<AccountFailure> failure) {
    loginRunning_ = false;
    signedInFully_ = !failure;
    // A chain that stopped half-way is not a sign-in: the next Login starts from the beginning.
    if (!signedInFully_)
        if (auto* api = machine().services().Get<backend::BackendService>()) api->SignOut();
    // The list is moved out first because a callback may call Login, which appends to
    // loginWaiters_ and could invalidate the loop's iterators. The clear gives the member a known
    // empty state, which a move alone does not promise.
    auto waiters = std::move(loginWaiters_);
    loginWaiters_.clear();
    for (auto& [onSuccess, onFailure] : waiters) {
        if (signedInFully_) {
            if (onSuccess) onSuccess();
        } else if (onFailure) {
            onFailure(*failure);
        }
    }
}

// Maintenance wins when both refusals apply, which is why the version result is only remembered
// until the maintenance flag has been read. A missing "min_version" means no minimum, and a
// maintenance value other than exactly "1" means the game is open.
ServerNetworkManager::Refusal ServerNetworkManager::CheckTitleData(
    const std::map<std::string, std::string>& data) {
    Log& log = machine().log();
    bool belowMinimum = false;
    if (const std::string* minimum = Find(data, "min_version")) {
        log.Info(Detail("Minimum version to play: " + *minimum));
        log.Info(Detail("Current version to play: " + applicationVersion));
        const auto required = VersionNumber::Parse(*minimum);
        const auto running = VersionNumber::Parse(applicationVersion);
        // Equal versions pass, as the comparison is strict. If either text cannot be parsed,
        // belowMinimum stays false and the player is let in with a warning.
        if (required && running)
            belowMinimum = *running < *required;
        else
            log.Warning(
                "ServerNetworkManager: a version is unreadable; the minimum is not checked");
    }
    const std::string* maintenance = Find(data, "in_maintenance");
    if (maintenance && *maintenance == "1") return Refusal::Maintenance;
    return belowMinimum ? Refusal::BelowMinVersion : Refusal::None;
}

// ---- Linking -------------------------------------------------------------------------------

void ServerNetworkManager::LinkAccountWithCustomAuthkey(const std::string& newAuthkey,
                                                        Callback onSuccess, Callback onFailure) {
    Link(false, newAuthkey, std::move(onSuccess), std::move(onFailure));
}

void ServerNetworkManager::LinkAccountWithGameCenterAuthkey(const std::string& newAuthkey,
                                                            Callback onSuccess,
                                                            Callback onFailure) {
    Link(true, newAuthkey, std::move(onSuccess), std::move(onFailure));
}

// Shared by both link calls; gameCenter picks the request. The new key is in account_ while the
// request is under way, and a failure puts the previous one back.
void ServerNetworkManager::Link(bool gameCenter, const std::string& newAuthkey, Callback onSuccess,
                                Callback onFailure) {
    constexpr const char* kOperation = "ServerNetworkManager.LinkAccountWithCurrentAuthkey";
    // Asked before the key is touched, so that without a backend the account keeps its key and the
    // failure is reported inside this call.
    if (!Backend(kOperation)) {
        if (onFailure) onFailure();
        return;
    }
    // The key becomes the account's only after the backend agreed; until then the account
    // still signs in with the old one.
    const std::string previousKey = account_.authKey;
    account_.authKey = newAuthkey;
    Ref<ServerNetworkManager> self(this);
    auto ok = [self, onSuccess](const backend::EmptyResult&) {
        self->machine().log().Info("ServerNetworkManager.LinkAccountWithCurrentAuthkey: ");
        if (onSuccess) onSuccess();
    };
    auto fail = [self, onFailure, previousKey, newAuthkey](AccountFailure) {
        // The old key returns only if the new one is still in place; a key set by SetAuthKey in
        // the meantime is kept.
        if (self->account_.authKey == newAuthkey) self->account_.authKey = previousKey;
        if (onFailure) onFailure();
    };
    if (gameCenter)
        Send(kOperation, &backend::BackendService::LinkGameCenterAccount,
             backend::LinkGameCenterAccountRequest{newAuthkey, false}, ok, fail);
    else
        Send(kOperation, &backend::BackendService::LinkCustomId,
             backend::LinkCustomIdRequest{newAuthkey, false}, ok, fail);
}

// ---- Title data, catalog, inventory, player data --------------------------------------------

void ServerNetworkManager::GetTitleData(Callback onSuccess, FailureCallback onFailure) {
    // Fetches the title data just to repeat the maintenance and version checks. The values are not
    // applied to the account, which happens only at sign-in. A request that fails for whatever
    // reason is reported as Network, so the other two failures always come from the checks.
    machine().log().Info("ServerNetworkManager.GetTitleData");
    Ref<ServerNetworkManager> self(this);
    Send(
        "ServerNetworkManager.GetTitleData", &backend::BackendService::GetTitleData,
        backend::TitleDataRequest{},
        [self, onSuccess, onFailure](const backend::TitleDataResult& result) {
            switch (self->CheckTitleData(result.data)) {
                case Refusal::Maintenance:
                    if (onFailure) onFailure(AccountFailure::InMaintenance);
                    return;
                case Refusal::BelowMinVersion:
                    if (onFailure) onFailure(AccountFailure::BelowMinVersion);
                    return;
                case Refusal::None:
                    if (onSuccess) onSuccess();
                    return;
            }
        },
        [onFailure](AccountFailure) {
            if (onFailure) onFailure(AccountFailure::Network);
        });
}

void ServerNetworkManager::GetCatalog(Callback onSuccess, Callback onFailure) {
    Ref<ServerNetworkManager> self(this);
    Send(
        "ServerNetworkManager.GetCatalog", &backend::BackendService::GetCatalogItems,
        backend::CatalogRequest{},
        [self, onSuccess](const backend::CatalogResult& result) {
            // The account is updated before the callback, so onSuccess can read the new catalog
            // from Account(). The inventory and player data requests below keep the same order.
            self->account_.ApplyCatalog(result.catalog, self->machine().log());
            if (onSuccess) onSuccess();
        },
        AnyFailure(std::move(onFailure)));
}

void ServerNetworkManager::GetInventory(Callback onSuccess, Callback onFailure) {
    Ref<ServerNetworkManager> self(this);
    Send(
        "ServerNetworkManager.GetInventory", &backend::BackendService::GetUserInventory,
        backend::InventoryRequest{},
        [self, onSuccess](const backend::InventoryResult& result) {
            self->account_.ApplyInventory(result, self->machine().log());
            if (onSuccess) onSuccess();
        },
        AnyFailure(std::move(onFailure)));
}

// Asks for "exp" and "level" only; another value needs its key added to this list as well as
// handling in ApplyPlayerData.
void ServerNetworkManager::GetPlayerInfo(Callback onSuccess, Callback onFailure) {
    Ref<ServerNetworkManager> self(this);
    Send(
        "ServerNetworkManager.GetPlayerInfo", &backend::BackendService::GetUserReadOnlyData,
        backend::UserDataRequest{std::vector<std::string>{"exp", "level"}},
        [self, onSuccess](const backend::UserDataResult& result) {
            self->account_.ApplyPlayerData(result, self->machine().log());
            if (onSuccess) onSuccess();
        },
        AnyFailure(std::move(onFailure)));
}

// ---- Purchases -----------------------------------------------------------------------------

void ServerNetworkManager::PurchaseItem(const std::string& itemId, Callback onSuccess,
                                        Callback onFailure) {
    // The price comes from the loaded catalog, so until that has arrived no bundle is found. An
    // unknown id fails inside this call without a request.
    const auto& bundles = account_.boxBundleList;
    auto bundle = std::find_if(bundles.begin(), bundles.end(),
                               [&](const BoxBundleModel& b) { return b.id == itemId; });
    if (bundle == bundles.end()) {
        machine().log().Warning("ServerNetworkManager.PurchaseItem: no box bundle " + itemId);
        if (onFailure) onFailure();
        return;
    }
    Purchase(itemId, "CO", bundle->price, "ServerNetworkManager.PurchaseItem", std::move(onSuccess),
             std::move(onFailure));
}

// Unlike PurchaseItem this looks nothing up: the id and price are sent as the caller's hero record
// holds them, so the record should come from the current catalog.
void ServerNetworkManager::PurchaseSkin(const HeroModel& targetHero, Callback onSuccess,
                                        Callback onFailure) {
    Purchase(targetHero.heroID, "CO", targetHero.price, "ServerNetworkManager.PurchaseItem",
             std::move(onSuccess), std::move(onFailure));
}

// Free coins are claimed as a purchase of a fixed bundle for 1 unit of "AD".
void ServerNetworkManager::ReceiveFreeCoin(Callback onSuccess, Callback onFailure) {
    Purchase(kFreeCoinBundle, "AD", 1, "ServerNetworkManager.ReceiveFreeCoin", std::move(onSuccess),
             std::move(onFailure));
}

// Sends the purchase and reports the outcome without touching account_; a caller that wants to
// show the new item has to refresh with GetInventory. The logName pointer is kept until the answer
// arrives, so it must outlive the call, as the string literals passed here do.
void ServerNetworkManager::Purchase(const std::string& itemId, const std::string& currency,
                                    int price, const char* logName, Callback onSuccess,
                                    Callback onFailure) {
    // Worked out now because itemId is a reference that may be gone when the answer arrives.
    const bool freeCoin = itemId == kFreeCoinBundle;
    Ref<ServerNetworkManager> self(this);
    Send(
        logName, &backend::BackendService::PurchaseItem,
        backend::PurchaseRequest{itemId, currency, price},
        [self, onSuccess, logName, freeCoin](const backend::PurchaseResult& result) {
            // An answer may list no items, and front() on an empty list is undefined, so the log
            // then gets an empty name.
            const std::string first = result.items.empty() ? "" : result.items.front().itemId;
            self->machine().log().Info(freeCoin ? std::string(logName)
                                                : std::string(logName) + ": " + first);
            if (onSuccess) onSuccess();
        },
        AnyFailure(std::move(onFailure)));
}

}  // namespace quillet
