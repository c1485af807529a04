#pragma once

#include <optional>
#include <string>

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// The player's options, kept in the device's preferences store and written through at every
/// change. Lives on the persistent managers object.
class OptionManager : public Component {
public:
    enum class LoginModeType : int32_t { UNSET = 0, GUEST = 1, PLATFORM_DEFAULT = 2 };
    enum class LanguageModeType : int32_t { en = 0, ko = 1, zh_chs = 2 };
    enum class ServerModeType : int32_t { AUTO = 0, EU = 1, AMERICA = 2, ASIA = 3, KOREA = 4 };

    static constexpr const char* kLoginModeKey = "option_login_mode";
    static constexpr const char* kBgmKey = "option_is_bgm_on";
    static constexpr const char* kSoundKey = "option_is_sound_on";
    static constexpr const char* kVibrationKey = "option_is_vibration_on";
    static constexpr const char* kLanguageKey = "option_language_type";
    static constexpr const char* kServerKey = "option_server_mode";

    struct ManifestData {
        std::string scmCommitId, scmBranch, buildNumber, buildStartTime, projectId, bundleId,
            xcodeVersion, cloudBuildTargetName, unityVersion;
    };

    static OptionManager* Instance(Machine& machine);

    void Awake() override { LoadData(); }

    LoginModeType LoginMode();
    void SetLoginMode(LoginModeType mode) { SaveLoginMode(mode); }
    bool IsBGMOn();
    void SetIsBGMOn(bool on);
    bool IsSoundOn();
    void SetIsSoundOn(bool on);
    bool IsVibrationOn();
    void SetIsVibrationOn(bool on);
    LanguageModeType Language();
    /// Stores the language and switches the localisation table to it.
    void SetLanguage(LanguageModeType language);
    ServerModeType Server();
    void SetServer(ServerModeType server);
    /// The store holds a language choice (a valid one: an unknown name counts as none).
    bool IsLanguageSelected();
    const std::optional<ManifestData>& manifestData() const { return manifestData_; }

    void SaveLoginMode(LoginModeType mode);
    void LoadData();

    /// "en", "ko" or "zh_chs"; the localisation code is "zh-CHS" for the last.
    static std::string LanguageName(LanguageModeType language);
    static std::string LanguageCode(LanguageModeType language);
    static std::optional<LanguageModeType> LanguageFromName(std::string_view name);

private:
    void EnsureLoaded() {
        if (!isValueLoaded_) LoadData();
    }

    LoginModeType loginMode_ = LoginModeType::UNSET;
    bool isBGMOn_ = true, isSoundOn_ = true, isVibrationOn_ = true;
    LanguageModeType language_ = LanguageModeType::en;
    ServerModeType server_ = ServerModeType::AUTO;
    bool isValueLoaded_ = false;
    std::optional<ManifestData> manifestData_;
};

}  // namespace quillet
