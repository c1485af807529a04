#pragma once

#include <string>

namespace quillet {

enum class Platform { Desktop, Android, IOS };

/// Facts about the device a machine runs on.
struct DeviceInfo {
    std::string uniqueId = "device-0";
    std::string model = "Desktop";
    std::string operatingSystem = "Linux";
    /// The system language as a code ("en", "ko", "zh-CHS", ...).
    std::string language = "en";
    Platform platform = Platform::Desktop;
    int screenWidth = 1280;
    int screenHeight = 720;
};

}  // namespace quillet
