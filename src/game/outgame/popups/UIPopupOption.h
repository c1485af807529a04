#pragma once

#include <string>
#include <vector>

#include "game/ui/UIPopup.h"

namespace quillet {

/// The options: the account (a guest is warned and offered binding to the games service; a
/// bound player sees whom they are signed in as), the nickname, the version line, the sound,
/// music and vibration switches, the language (a change asks first, then restarts the lobby) and
/// the server region, which the next match uses.
class UIPopupOption : public UIPopup {
public:
    std::string guestWarning = "Panel/Account/Guest";
    std::string socialStatus = "Panel/Account/Social";
    std::string socialAuthInfoText = "Panel/Account/Social/Info";
    std::string socialUnauthedWarningText = "Panel/Account/Guest/Warning";
    std::string socialLoginButtonGoogle = "Panel/Account/Guest/Google";
    std::string socialLoginButtoniOS = "Panel/Account/Guest/Apple";
    std::string nickName = "Panel/Name/Value";
    std::string versionInfoText = "Panel/Version";
    std::string soundToggle = "Panel/Sound/Toggle";
    std::string bgmToggle = "Panel/Music/Toggle";
    std::string vibrationToggle = "Panel/Vibration/Toggle";
    std::string langugateDropDown = "Panel/Language/Dropdown";
    std::string serverDropDown = "Panel/Server/Dropdown";

    static void Describe(Fields<UIPopupOption>& f) { DescribePopup(f); }

    void Start() override;
    void Open() override;
    void Refresh() override;
    void BindAccount();
    void OpenNickname();
    void OnSoundToggle();
    void OnBGMToggle();
    void OnVibrationToggle();
    void OnLangguageDropDown(int id);
    void OnServerDropDown(int id);
    /// The build number of the build manifest, else the one the executable was built with, or "-".
    std::string RetrieveBuildName() const;

    /// How a language choice is shown: the two Chinese ones by their names, others natively.
    static std::string LanguageLabel(const std::string& code);
    /// The version line.
    std::string VersionLine() const;

protected:
    void Wire() override;

private:
    void ShowPlatformButtons();
    bool refreshing_ = false;
};

}  // namespace quillet
