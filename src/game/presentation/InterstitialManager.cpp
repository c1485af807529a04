/*
 * Prepares the full-screen advert source once, then on request tries to show an advert by one of
 * two routes. Init loads the settings and the unit and notes whether a network service exists.
 * ShowAds draws a number to choose between the video placement and a request for the unit, which
 * its loaded handler then shows.
 */
#include "game/presentation/InterstitialManager.h"

#include "engine/Machine.h"
#include "game/backend/ServerNetworkManager.h"
#include "services/ads/AdvertNetwork.h"

namespace quillet {

InterstitialManager* InterstitialManager::Instance(Machine& machine) {
    return machine.Instance<InterstitialManager>();
}

ads::AdvertNetwork* InterstitialManager::Network() const {
    return machine().services().Get<ads::AdvertNetwork>();
}

// With no account manager the answer is false, so adverts count as allowed.
bool InterstitialManager::AdsRemoved() const {
    auto* account = ServerNetworkManager::Instance(machine());
    return account && account->Account().isAdsRemoved;
}

void InterstitialManager::Init() {
    if (isInited_) return;
    // Set before the privilege check, so an account turned away here is not prepared by a later
    // call either.
    isInited_ = true;
    if (AdsRemoved()) {
        machine().log().Info("Interstitial.Init: no-ads privilege, no advert is prepared");
        return;
    }
    machine().log().Info("Interstitial.Init");
    InitInterstitial();
}

void InterstitialManager::InitInterstitial() {
    machine().log().Info("InterstitialManager.InitIntestitial");
    settings_ = AdvertSettings::Load(machine());
    unitId_ = settings_.FullScreenUnit(machine());
    // The handlers go with the request: a new one replaces the old object's.
    hasAdvertObject_ = Network() != nullptr;
}

void InterstitialManager::ShowAds() {
    Log& log = machine().log();
    if (AdsRemoved()) {
        log.Info("Interstitial.ShowAds: no-ads privilege, no advert is shown");
        return;
    }
    ads::AdvertNetwork* network = Network();
    if (!network) return;
    const int draw = machine().random().Range(0, 100);
    // A draw of 40 goes straight to the unit request; 41 tries the video first and falls through
    // to the request when none is ready.
    if (draw % 4 != 0 && network->IsReady(settings_.videoPlacement)) {
        network->Show(settings_.videoPlacement, {});
        return;
    }
    if (!hasAdvertObject_) return;
    log.Info("Interstitial.ShowAds: Try to show an ad!");
    // The handlers may run after this object is gone, so they hold a Ref and test it before use.
    Ref<InterstitialManager> self(this);
    ads::AdvertHandlers handlers;
    handlers.loaded = [self] {
        if (!self) return;
        ads::AdvertNetwork* network = self->Network();
        if (network && network->IsLoaded(self->unitId_))
            network->ShowLoaded(self->unitId_);
        else
            self->machine().log().Info("Interstitial.ShowAds: No ads available");
    };
    handlers.closed = [self] {
        if (self) self->machine().log().Info("Interstitial.OnClosed: ");
    };
    handlers.failed = [self](const std::string& message) {
        if (self) self->machine().log().Info("Interstitial.OnFailed: " + message);
    };
    network->Request(unitId_, false, std::move(handlers));
}

}  // namespace quillet
