/*
 * Shows rewarded adverts and gives the caller's completion one outcome per request. ShowAds stores
 * the completion, numbers the request and starts its timeout before choosing the placement video
 * or the rewarded unit. Network answers and the timeout end in Complete, which takes the
 * completion out before running it, so the first answer counts and later ones find nothing. The
 * request number keeps a late answer to an earlier request from ending the current one.
 */
#include "game/presentation/InterstitialRewardedManager.h"

#include "engine/Machine.h"

namespace quillet {

InterstitialRewardedManager* InterstitialRewardedManager::Instance(Machine& machine) {
    return machine.Instance<InterstitialRewardedManager>();
}

ads::AdvertNetwork* InterstitialRewardedManager::Network() const {
    return machine().services().Get<ads::AdvertNetwork>();
}

bool InterstitialRewardedManager::IsVideoReady() const {
    ads::AdvertNetwork* network = Network();
    return network && network->IsReady(settings_.defaultPlacement);
}

void InterstitialRewardedManager::Init() {
    if (isInited) return;
    isInited = true;
    InitInterstitial();
}

void InterstitialRewardedManager::InitInterstitial() {
    machine().log().Info("InterstitialRewardedManager.InitIntestitial");
    settings_ = AdvertSettings::Load(machine());
    hasAdvertObject_ = Network() != nullptr;
}

void InterstitialRewardedManager::ShowAds(Completion onComplete) {
    // A call turned away here does not run its completion; the request under way keeps its own.
    if (pending()) {
        machine().log().Info("InterstitialRewardedManager: Already trying to show ads!");
        return;
    }
    // A caller that did not prepare the source gets it prepared now.
    Init();
    // An empty completion is replaced by one that does nothing, because Complete reads an empty
    // member as already answered. It is stored before a route is chosen, since a route can fail at
    // once.
    onAdvertisementComplete_ = onComplete ? std::move(onComplete) : [](ads::AdvertOutcome) {};
    // Raised before the timer and the routes start, as each captures the number to recognise its
    // own request.
    const int request = ++request_;
    StartRoutine(TimeOut(request));
    const int draw = machine().random().Range(0, 100);
    ads::AdvertNetwork* network = Network();
    // An odd draw such as 7 takes the video if it is ready; an even draw, or a video that is not
    // ready, takes the unit.
    if (draw % 2 == 1 && network && network->IsReady(settings_.defaultPlacement))
        ShowVideoNetworkAds();
    else
        ShowAdmobAds();
}

void InterstitialRewardedManager::ShowVideoNetworkAds() {
    machine().log().Info("InterstitialRewardedManager.ShowVideoNetworkAds");
    ads::AdvertNetwork* network = Network();
    if (!network || !network->IsReady(settings_.defaultPlacement))
        return Complete(ads::AdvertOutcome::Failed);
    Ref<InterstitialRewardedManager> self(this);
    const int request = request_;
    network->Show(settings_.defaultPlacement, [self, request](ads::AdvertOutcome outcome) {
        if (self && self->request_ == request) self->Complete(outcome);
    });
}

void InterstitialRewardedManager::ShowAdmobAds() {
    Log& log = machine().log();
    log.Info("InterstitialRewardedManager.ShowAdmobAds");
    ads::AdvertNetwork* network = Network();
    if (!network || !hasAdvertObject_) return Complete(ads::AdvertOutcome::Failed);
    const std::string unit = settings_.RewardedUnit(machine());
    const int request = request_;
    Ref<InterstitialRewardedManager> self(this);
    // Each handler answers only the request it was made for.
    auto current = [self, request] { return self && self->request_ == request; };
    ads::AdvertHandlers handlers;
    handlers.loaded = [self, current, unit] {
        if (!current()) return;
        ads::AdvertNetwork* network = self->Network();
        if (network && network->IsLoaded(unit)) {
            self->machine().log().Info("Interstitial.OnLoaded: Now show ads!");
            network->ShowLoaded(unit);
        } else {
            self->machine().log().Info("Interstitial.OnLoaded: No ads available");
            self->Complete(ads::AdvertOutcome::Failed);
        }
    };
    handlers.rewarded = [self, current](const std::string& type) {
        if (!current()) return;
        self->machine().log().Info("Interstitial.OnRewarded: " + type);
        self->Complete(ads::AdvertOutcome::Finished);
    };
    // Closing without a reward counts as failed. After a reward, Complete has already used up the
    // completion, so the Failed given here changes nothing.
    handlers.closed = [self, current] {
        if (!current()) return;
        self->machine().log().Info("Interstitial.OnClosed");
        self->Complete(ads::AdvertOutcome::Failed);
    };
    handlers.failed = [self, current](const std::string& message) {
        if (!current()) return;
        self->machine().log().Info("Interstitial.OnFailed: " + message);
        self->Complete(ads::AdvertOutcome::Failed);
    };
    network->Request(unit, true, std::move(handlers));
}

void InterstitialRewardedManager::Complete(ads::AdvertOutcome outcome) {
    if (!onAdvertisementComplete_) return;
    // Emptied before the call, so that a completion which itself calls ShowAds does not have its
    // newly stored one erased afterwards.
    Completion done = std::move(onAdvertisementComplete_);
    onAdvertisementComplete_ = nullptr;
    done(outcome);
}

Routine InterstitialRewardedManager::TimeOut(int request) {
    co_await WaitRealtime(settings_.rewardedTimeoutSeconds);
    // The timer is not cancelled when a request ends. If request 1 was answered and request 2 is
    // now waiting, the timer of 1 sees the different number and leaves 2 alone.
    if (request_ != request || !pending()) co_return;
    machine().log().Warning("InterstitialRewardedManager: no answer from the advert network");
    Complete(ads::AdvertOutcome::Failed);
}

}  // namespace quillet
