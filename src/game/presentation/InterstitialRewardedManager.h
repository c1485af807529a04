#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "game/presentation/AdvertSettings.h"
#include "services/ads/AdvertNetwork.h"

namespace quillet {

/// Rewarded adverts on the player's request: one at a time, each ending exactly once in
/// finished, skipped or failed, so that the caller grants a reward only for one watched to the
/// end. A request the network never answers ends as failed after the timeout.
class InterstitialRewardedManager : public Component {
public:
    using Completion = std::function<void(ads::AdvertOutcome)>;

    static InterstitialRewardedManager* Instance(Machine& machine);

    /// Prepares the rewarded source once per instance.
    void Init();
    void InitInterstitial();
    bool isInited = false;

    /// Shows one rewarded advert (preparing the source first when needed); ignored (its callback
    /// never runs) while one is pending.
    void ShowAds(Completion onComplete);
    bool pending() const { return static_cast<bool>(onAdvertisementComplete_); }
    /// The video network has an advert ready to show now.
    bool IsVideoReady() const;

private:
    ads::AdvertNetwork* Network() const;
    void ShowVideoNetworkAds();
    void ShowAdmobAds();
    void Complete(ads::AdvertOutcome outcome);
    Routine TimeOut(int request);

    AdvertSettings settings_;
    bool hasAdvertObject_ = false;
    Completion onAdvertisementComplete_;
    int request_ = 0;
};

}  // namespace quillet
