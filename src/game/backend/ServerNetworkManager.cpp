#include "game/backend/ServerNetworkManager.h"

#include <algorithm>

#include "engine/DataPaths.h"
#include "engine/Machine.h"
#include "engine/TextFormat.h"
#include "game/backend/CatalogReader.h"
#include "game/backend/SocialPlatformManager.h"
#include "game/backend/VersionNumber.h"
#include "game/flow/OptionManager.h"

namespace quillet {

using nlohmann::json;

namespace {

constexpr const char* kStartingHero = "hero_001_blackman";
constexpr const char* kNormalBox = "box_00_normal";
constexpr const char* kNoAds = "privilege_001_no_ads";
constexpr const char* kFreeCoinBundle = "free_coin_bundle";

std::string Detail(std::string_view text) {
    return std::string(Log::kDetail) + std::string(text);
}

const std::string* Find(const std::map<std::string, std::string>& data, const char* key) {
    auto it = data.find(key);
    return it == data.end() ? nullptr : &it->second;
}

}  // namespace

ServerNetworkManager* ServerNetworkManager::Instance(Machine& machine) {
    return machine.Instance<ServerNetworkManager>();
}

// ---- Account state -------------------------------------------------------------------------

bool ServerNetworkManager::IsLoggedIn() const {
    auto* api = machine().services().Get<backend::BackendService>();
    return signedInFully_ && api && api->IsSignedIn();
}

std::string ServerNetworkManager::NickNameWithoutTail() const {
    size_t units = Utf16Length(nickName);
    if (units <= 5) return {};
    return Utf16Prefix(nickName, units - 5);
}

const HeroModel* ServerNetworkManager::SelectedHero() const {
    if (selectedHeroID < 0 || static_cast<size_t>(selectedHeroID) >= heroList.size())
        return nullptr;
    return &heroList[static_cast<size_t>(selectedHeroID)];
}

void ServerNetworkManager::SetSelectedHero(const std::string& heroId) {
    for (size_t i = 0; i < heroList.size(); ++i)
        if (heroList[i].heroID == heroId && heroList[i].isPossessed) {
            selectedHeroID = static_cast<int>(i);
            return;
        }
}

backend::BackendService* ServerNetworkManager::Backend(const char* operation) const {
    auto* api = machine().services().Get<backend::BackendService>();
    if (!api) machine().log().Errorf("{}: no backend service", operation);
    return api;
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

void ServerNetworkManager::CompleteAchievement(AchievemenType achievement) {
    if (auto* social = SocialPlatformManager::Instance(machine()))
        social->CompleteAchievement(achievement);
}

// ---- Sign-in -------------------------------------------------------------------------------

void ServerNetworkManager::Login(Callback onSuccess, ReasonCallback onFailure) {
    if (IsLoggedIn()) {
        if (onSuccess) onSuccess();
        return;
    }
    // A second request while the chain runs waits for the same outcome.
    loginWaiters_.emplace_back(std::move(onSuccess), std::move(onFailure));
    if (loginRunning_) return;
    auto* api = Backend("ServerNetworkManager.Login");
    if (!api) return FinishLogin("network");
    loginRunning_ = true;
    signedInFully_ = false;

    Ref<ServerNetworkManager> self(this);
    auto onReply = [self](const backend::LoginResult& result) {
        if (self) self->OnLogin(result);
    };
    auto onError = [self](const backend::BackendError& error) {
        if (!self) return;
        self->machine().log().Warning("ServerNetworkManager.Login: " + error.message);
        self->FinishLogin("network");
    };
    const backend::InfoRequest info;  // account, inventory, currencies and title data
    auto* options = OptionManager::Instance(machine());
    if (options && options->LoginMode() == OptionManager::LoginModeType::PLATFORM_DEFAULT) {
        machine().log().Info("ServerNetworkManager.Login: Custom for Generic Social Platform");
        api->LoginWithCustomId({AuthKey, true, info}, onReply, onError);
    } else {
        machine().log().Info("ServerNetworkManager.Login: Android Device");
        const DeviceInfo& device = machine().device();
        api->LoginWithAndroidDeviceId({AuthKey, device.model, device.operatingSystem, true, info},
                                      onReply, onError);
    }
}

void ServerNetworkManager::OnLogin(const backend::LoginResult& result) {
    Log& log = machine().log();
    log.Info("ServerNetworkManager.OnLogin");
    playerId = result.playerId;
    log.Info(Detail("id: " + playerId));
    // No name yet: an empty name part makes the lobby ask for one.
    nickName = result.displayName && !result.displayName->empty() ? *result.displayName
                                                                  : "#" + RandomTail();
    // The account is rebuilt from this answer, so a second sign-in never doubles the heroes.
    heroList.clear();
    boxBundleList.clear();
    ApplySignInInventory(result.inventory, result.virtualCurrency);
    ApplyTitleData(result.titleData);
    switch (CheckTitleData(result.titleData)) {
        case Refusal::Maintenance:
            return FinishLogin("in_maintenence");
        case Refusal::BelowMinVersion:
            return FinishLogin("below_min_version");
        case Refusal::None:
            break;
    }
    Ref<ServerNetworkManager> self(this);
    auto fail = [self] {
        if (self) self->FinishLogin("network");
    };
    GetCatalog(
        [self, fail] {
            if (!self) return;
            // Level and experience are loaded too, so the lobby and matchmaking see real ones.
            self->GetPlayerInfo(
                [self, fail] {
                    if (!self) return;
                    self->GetNewsImage(
                        [self] {
                            if (self) self->FinishLogin("");
                        },
                        fail);
                },
                fail);
        },
        fail);
}

void ServerNetworkManager::FinishLogin(const std::string& failureReason) {
    loginRunning_ = false;
    signedInFully_ = failureReason.empty();
    // A chain that stopped half-way is not a sign-in: the next Login starts from the beginning.
    if (!signedInFully_)
        if (auto* api = machine().services().Get<backend::BackendService>()) api->SignOut();
    auto waiters = std::move(loginWaiters_);
    loginWaiters_.clear();
    for (auto& [onSuccess, onFailure] : waiters) {
        if (signedInFully_) {
            if (onSuccess) onSuccess();
        } else if (onFailure) {
            onFailure(failureReason);
        }
    }
}

void ServerNetworkManager::ApplySignInInventory(const std::vector<backend::ItemInstance>& items,
                                                const std::map<std::string, int>& currencies) {
    if (auto it = currencies.find("CO"); it != currencies.end()) coin = it->second;
    if (auto it = currencies.find("AD"); it != currencies.end()) adTicket = it->second;
    bool sawBox = false;
    int boxes = 0;
    for (const auto& item : items) {
        if (item.itemId == kNormalBox) {
            sawBox = true;
            boxes += item.remainingUses.value_or(1);
        } else if (item.itemId == kNoAds) {
            machine().log().Info(Detail("Do not show ads"));
            isAdsRemoved = true;
        } else if (CatalogReader::IsHero(item.itemId)) {
            auto same = std::find_if(heroList.begin(), heroList.end(),
                                     [&](const HeroModel& h) { return h.heroID == item.itemId; });
            if (same != heroList.end()) continue;
            HeroModel hero;
            hero.isPossessed = true;
            hero.heroID = item.itemId;
            hero.rank = item.itemClass;
            heroList.push_back(std::move(hero));
        }
    }
    if (sawBox) box = boxes;
}

void ServerNetworkManager::ApplyTitleData(const std::map<std::string, std::string>& data) {
    Log& log = machine().log();
    const Platform platform = machine().device().platform;
    if (platform == Platform::IOS) {
        const std::string* reviewing = Find(data, "reviewing_ios_version");
        const auto running = VersionNumber::Parse(applicationVersion);
        if (reviewing && running && VersionNumber::Parse(*reviewing) == running) isInReview = true;
    }
    if (!isInReview) {
        if (const std::string* link = Find(data, "news_link")) newsLink = *link;
        // The desktop build reads the Android news, as it signs guests in the Android way.
        const char* versionKey =
            platform == Platform::IOS ? "news_version_ios" : "news_version_android";
        if (const std::string* text = Find(data, versionKey)) {
            if (auto version = CatalogReader::ParseDecimal(*text))
                newsVersion = *version;
            else
                log.Warningf("ServerNetworkManager.OnLogin: {} is not a number: \"{}\"", versionKey,
                             *text);
        }
    }
    if (const std::string* fps = Find(data, "show_fps"); fps && *fps == "1") showFPS = true;
    if (const std::string* text = Find(data, "max_level")) {
        if (auto maxLevel = CatalogReader::ParseDecimal(*text))
            MaxLevel = *maxLevel;
        else
            log.Warningf("ServerNetworkManager.OnLogin: max_level is not a number: \"{}\"", *text);
    }
}

ServerNetworkManager::Refusal ServerNetworkManager::CheckTitleData(
    const std::map<std::string, std::string>& data) {
    Log& log = machine().log();
    bool belowMinimum = false;
    if (const std::string* minimum = Find(data, "min_version")) {
        log.Info(Detail("Minimum version to play: " + *minimum));
        log.Info(Detail("Current version to play: " + applicationVersion));
        const auto required = VersionNumber::Parse(*minimum);
        const auto running = VersionNumber::Parse(applicationVersion);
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

void ServerNetworkManager::Link(bool gameCenter, const std::string& newAuthkey, Callback onSuccess,
                                Callback onFailure) {
    auto* api = Backend("ServerNetworkManager.LinkAccountWithCurrentAuthkey");
    if (!api) {
        if (onFailure) onFailure();
        return;
    }
    // The key becomes the account's only after the backend agreed; until then the account
    // still signs in with the old one.
    const std::string previousKey = AuthKey;
    AuthKey = newAuthkey;
    Ref<ServerNetworkManager> self(this);
    auto ok = [self, onSuccess](const backend::EmptyResult&) {
        if (!self) return;
        self->machine().log().Info("ServerNetworkManager.LinkAccountWithCurrentAuthkey: ");
        if (onSuccess) onSuccess();
    };
    auto fail = [self, onFailure, previousKey, newAuthkey](const backend::BackendError& error) {
        if (!self) return;
        self->machine().log().Warning("ServerNetworkManager.LinkAccountWithCurrentAuthkey: " +
                                      error.message);
        if (self->AuthKey == newAuthkey) self->AuthKey = previousKey;
        if (onFailure) onFailure();
    };
    if (gameCenter)
        api->LinkGameCenterAccount({newAuthkey, false}, ok, fail);
    else
        api->LinkCustomId({newAuthkey, false}, ok, fail);
}

// ---- Title data, catalog, inventory, player data --------------------------------------------

void ServerNetworkManager::GetTitleData(Callback onSuccess, ReasonCallback onFailure) {
    machine().log().Info("ServerNetworkManager.GetTitleData");
    auto* api = Backend("ServerNetworkManager.GetTitleData");
    if (!api) {
        if (onFailure) onFailure("network");
        return;
    }
    Ref<ServerNetworkManager> self(this);
    api->GetTitleData(
        {},
        [self, onSuccess, onFailure](const backend::TitleDataResult& result) {
            if (!self) return;
            switch (self->CheckTitleData(result.data)) {
                case Refusal::Maintenance:
                    if (onFailure) onFailure("in_maintenence");
                    return;
                case Refusal::BelowMinVersion:
                    if (onFailure) onFailure("below_min_version");
                    return;
                case Refusal::None:
                    if (onSuccess) onSuccess();
                    return;
            }
        },
        [self, onFailure](const backend::BackendError& error) {
            if (!self) return;
            self->machine().log().Warning("ServerNetworkManager.GetTitleData: " + error.message);
            if (onFailure) onFailure("network");
        });
}

void ServerNetworkManager::GetCatalog(Callback onSuccess, Callback onFailure) {
    auto* api = Backend("ServerNetworkManager.GetCatalog");
    if (!api) {
        if (onFailure) onFailure();
        return;
    }
    Ref<ServerNetworkManager> self(this);
    api->GetCatalogItems(
        {},
        [self, onSuccess](const backend::CatalogResult& result) {
            if (!self) return;
            self->ApplyCatalog(result.catalog);
            if (onSuccess) onSuccess();
        },
        [self, onFailure](const backend::BackendError& error) {
            if (!self) return;
            self->machine().log().Warning("ServerNetworkManager.GetCatalog: " + error.message);
            if (onFailure) onFailure();
        });
}

void ServerNetworkManager::ApplyCatalog(const std::vector<backend::CatalogItem>& items) {
    Log& log = machine().log();
    log.Info("ServerNetworkManager.GetCatalog");
    boxBundleList.clear();
    for (const auto& item : items) {
        std::string why;
        if (CatalogReader::IsHero(item.itemId)) {
            auto read = CatalogReader::ReadHero(item, why);
            if (!read) {
                log.Warningf("ServerNetworkManager.GetCatalog: {} skipped: {}", item.itemId, why);
                continue;
            }
            auto owned = std::find_if(heroList.begin(), heroList.end(),
                                      [&](const HeroModel& h) { return h.heroID == item.itemId; });
            if (owned == heroList.end()) {
                heroList.push_back(std::move(*read));
                continue;
            }
            read->isPossessed = owned->isPossessed;
            read->isNew = owned->isNew;
            *owned = std::move(*read);
        } else if (CatalogReader::IsBoxBundle(item.itemId)) {
            if (auto bundle = CatalogReader::ReadBoxBundle(item, why))
                boxBundleList.push_back(std::move(*bundle));
            else
                log.Warningf("ServerNetworkManager.GetCatalog: {} skipped: {}", item.itemId, why);
        }
    }
    auto starter = std::find_if(heroList.begin(), heroList.end(),
                                [](const HeroModel& h) { return h.heroID == kStartingHero; });
    if (starter != heroList.end())
        starter->isPossessed = true;
    else
        log.Warningf("ServerNetworkManager.GetCatalog: the catalog lacks {}", kStartingHero);

    // Sorting moves heroes: the selection follows its hero, not its old place.
    const HeroModel* selected = SelectedHero();
    const std::string selectedId = selected ? selected->heroID : std::string();
    std::stable_sort(heroList.begin(), heroList.end(),
                     [](const HeroModel& a, const HeroModel& b) { return a.heroID < b.heroID; });
    if (!selectedId.empty()) SetSelectedHero(selectedId);
}

void ServerNetworkManager::GetInventory(Callback onSuccess, Callback onFailure) {
    auto* api = Backend("ServerNetworkManager.GetInventory");
    if (!api) {
        if (onFailure) onFailure();
        return;
    }
    Ref<ServerNetworkManager> self(this);
    api->GetUserInventory(
        {},
        [self, onSuccess](const backend::InventoryResult& result) {
            if (!self) return;
            self->ApplyInventory(result);
            if (onSuccess) onSuccess();
        },
        [self, onFailure](const backend::BackendError& error) {
            if (!self) return;
            self->machine().log().Warning("ServerNetworkManager.GetInventory: " + error.message);
            if (onFailure) onFailure();
        });
}

void ServerNetworkManager::ApplyInventory(const backend::InventoryResult& result) {
    machine().log().Info("ServerNetworkManager.GetInventory");
    int boxes = 0;
    for (const auto& item : result.inventory) {
        if (item.itemId == kNormalBox) {
            boxes += item.remainingUses.value_or(1);
        } else if (item.itemId == kNoAds) {
            isAdsRemoved = true;
        } else if (CatalogReader::IsHero(item.itemId)) {
            for (auto& hero : heroList)
                if (hero.heroID == item.itemId && !hero.isPossessed) {
                    hero.isPossessed = true;
                    hero.isNew = true;
                }
        }
    }
    box = boxes;
    if (auto it = result.virtualCurrency.find("CO"); it != result.virtualCurrency.end())
        coin = it->second;
    if (auto it = result.virtualCurrency.find("AD"); it != result.virtualCurrency.end())
        adTicket = it->second;
}

void ServerNetworkManager::GetPlayerInfo(Callback onSuccess, Callback onFailure) {
    auto* api = Backend("ServerNetworkManager.GetPlayerInfo");
    if (!api) {
        if (onFailure) onFailure();
        return;
    }
    Ref<ServerNetworkManager> self(this);
    api->GetUserReadOnlyData(
        {std::vector<std::string>{"exp", "level"}},
        [self, onSuccess](const backend::UserDataResult& result) {
            if (!self) return;
            for (auto [key, field] : {std::pair{"exp", &self->exp}, {"level", &self->level}}) {
                auto it = result.data.find(key);
                if (it == result.data.end()) continue;
                if (auto value = CatalogReader::ParseDecimal(it->second.value))
                    *field = *value;
                else
                    self->machine().log().Warningf(
                        "ServerNetworkManager.GetPlayerInfo: {} is not a number", key);
            }
            if (onSuccess) onSuccess();
        },
        [self, onFailure](const backend::BackendError& error) {
            if (!self) return;
            self->machine().log().Warning("ServerNetworkManager.GetPlayerInfo: " + error.message);
            if (onFailure) onFailure();
        });
}

// ---- Purchases -----------------------------------------------------------------------------

void ServerNetworkManager::PurchaseItem(const std::string& itemId, Callback onSuccess,
                                        Callback onFailure) {
    auto bundle = std::find_if(boxBundleList.begin(), boxBundleList.end(),
                               [&](const BoxBundleModel& b) { return b.id == itemId; });
    if (bundle == boxBundleList.end()) {
        machine().log().Warning("ServerNetworkManager.PurchaseItem: no box bundle " + itemId);
        if (onFailure) onFailure();
        return;
    }
    Purchase(itemId, "CO", bundle->price, "ServerNetworkManager.PurchaseItem", std::move(onSuccess),
             std::move(onFailure));
}

void ServerNetworkManager::PurchaseSkin(const HeroModel& targetHero, Callback onSuccess,
                                        Callback onFailure) {
    Purchase(targetHero.heroID, "CO", targetHero.price, "ServerNetworkManager.PurchaseItem",
             std::move(onSuccess), std::move(onFailure));
}

void ServerNetworkManager::ReceiveFreeCoin(Callback onSuccess, Callback onFailure) {
    Purchase(kFreeCoinBundle, "AD", 1, "ServerNetworkManager.ReceiveFreeCoin", std::move(onSuccess),
             std::move(onFailure));
}

void ServerNetworkManager::Purchase(const std::string& itemId, const std::string& currency,
                                    int price, const char* logName, Callback onSuccess,
                                    Callback onFailure) {
    auto* api = Backend(logName);
    if (!api) {
        if (onFailure) onFailure();
        return;
    }
    const bool freeCoin = itemId == kFreeCoinBundle;
    Ref<ServerNetworkManager> self(this);
    api->PurchaseItem(
        {itemId, currency, price},
        [self, onSuccess, logName, freeCoin](const backend::PurchaseResult& result) {
            if (!self) return;
            const std::string first = result.items.empty() ? "" : result.items.front().itemId;
            self->machine().log().Info(freeCoin ? std::string(logName)
                                                : std::string(logName) + ": " + first);
            if (onSuccess) onSuccess();
        },
        [self, onFailure, logName](const backend::BackendError& error) {
            if (!self) return;
            self->machine().log().Warning(std::string(logName) + ": " + error.message);
            if (onFailure) onFailure();
        });
}

}  // namespace quillet
