#pragma once

#include <string>

#include "engine/Component.h"
#include "game/presentation/AdvertSettings.h"

namespace quillet {

namespace ads {
class AdvertNetwork;
}

/// The occasional full-screen advert of the lobby after a match. Accounts with the no-ads
/// privilege never see one. Fire and forget: failures are only logged.
class InterstitialManager : public Component {
public:
    static InterstitialManager* Instance(Machine& machine);

    /// Prepares the full-screen unit; once per instance.
    void Init();
    void ShowAds();

    bool isInited() const { return isInited_; }
    /// The unit the advert object was made for; empty before Init.
    const std::string& unitId() const { return unitId_; }

private:
    ads::AdvertNetwork* Network() const;
    bool AdsRemoved() const;
    void InitInterstitial();

    AdvertSettings settings_;
    std::string unitId_;
    bool isInited_ = false;
    bool hasAdvertObject_ = false;
};

}  // namespace quillet
