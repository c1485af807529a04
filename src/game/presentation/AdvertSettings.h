#pragma once

#include <string>

namespace quillet {

class Machine;

/// The advert units of this build, from the "adverts" object of content/client/settings.json.
struct AdvertSettings {
    std::string androidFullScreenUnit, iosFullScreenUnit;
    std::string androidRewardedUnit, iosRewardedUnit;
    /// The video network's placements: full-screen adverts and its default (rewarded) one.
    std::string videoPlacement = "video";
    std::string defaultPlacement = "rewardedVideo";
    /// Seconds after which a rewarded request still waiting for its network ends as failed.
    double rewardedTimeoutSeconds = 60;

    /// The unit of this machine's platform; "unexpected_platform" off the phones.
    std::string FullScreenUnit(Machine& machine) const;
    std::string RewardedUnit(Machine& machine) const;

    /// The settings as the content has them; missing fields keep their defaults (with a
    /// warning when the file cannot be read).
    static AdvertSettings Load(Machine& machine);
};

}  // namespace quillet
