/*
 * Reads the advert settings from the content and picks the unit for the device's platform. Load
 * starts from the struct's defaults and overwrites a field only when the file holds a suitable
 * value, so an unreadable file or a missing section still gives a complete object. The platform is
 * looked up at each call of a unit getter, not at load.
 */
#include "game/presentation/AdvertSettings.h"

#include "engine/Machine.h"

namespace quillet {

namespace {

constexpr const char* kUnexpectedPlatform = "unexpected_platform";

std::string ForPlatform(Machine& machine, const std::string& android, const std::string& ios) {
    switch (machine.device().platform) {
        case Platform::Android:
            return android;
        case Platform::IOS:
            return ios;
        // Desktop has no unit, so it leaves the switch for the marker string, which callers
        // receive in place of a unit name.
        case Platform::Desktop:
            break;
    }
    return kUnexpectedPlatform;
}

// A missing key or a value that is not a string leaves `into` untouched, which is how the defaults
// survive.
void Read(const nlohmann::json& object, const char* key, std::string& into) {
    auto it = object.find(key);
    if (it != object.end() && it->is_string()) into = it->get<std::string>();
}

}  // namespace

std::string AdvertSettings::FullScreenUnit(Machine& machine) const {
    return ForPlatform(machine, androidFullScreenUnit, iosFullScreenUnit);
}

std::string AdvertSettings::RewardedUnit(Machine& machine) const {
    return ForPlatform(machine, androidRewardedUnit, iosRewardedUnit);
}

AdvertSettings AdvertSettings::Load(Machine& machine) {
    AdvertSettings settings;
    std::string error;
    auto file = machine.content().ReadJson("client/settings.json", error);
    if (!file) {
        machine.log().Warning("AdvertSettings: " + error);
        return settings;
    }
    auto adverts = file->find("adverts");
    if (adverts == file->end() || !adverts->is_object()) return settings;
    Read(*adverts, "androidFullScreenUnit", settings.androidFullScreenUnit);
    Read(*adverts, "iosFullScreenUnit", settings.iosFullScreenUnit);
    Read(*adverts, "androidRewardedUnit", settings.androidRewardedUnit);
    Read(*adverts, "iosRewardedUnit", settings.iosRewardedUnit);
    Read(*adverts, "videoPlacement", settings.videoPlacement);
    Read(*adverts, "defaultPlacement", settings.defaultPlacement);
    // Zero, negative and non-numeric values keep the default of 60 seconds.
    if (auto t = adverts->find("rewardedTimeoutSeconds");
        t != adverts->end() && t->is_number() && t->get<double>() > 0)
        settings.rewardedTimeoutSeconds = t->get<double>();
    return settings;
}

}  // namespace quillet
