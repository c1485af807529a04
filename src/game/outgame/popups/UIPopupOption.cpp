/*
 * Shows the account, nickname, version and settings, and writes the player's changes back to
 * OptionManager. Open calls Refresh, which copies the stored state into the controls; Wire binds
 * the controls to handlers that carry it the other way. Both directions share refreshing_, which
 * mutes the handlers while Refresh writes. Switches and the server region are stored at once,
 * while a new language is stored only after the player confirms, and the lobby is then loaded
 * again.
 */
#include "game/outgame/popups/UIPopupOption.h"
#include "game/flow/BuildIdentity.h"

#include "engine/Machine.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/flow/OptionManager.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/flow/SceneChangeManager.h"
#include "game/outgame/OutgameActions.h"
#include "game/outgame/popups/UIPopupNickname.h"
#include "game/ui/UIManager.h"
#include "services/social/GamesService.h"

namespace quillet {

namespace {

using Language = OptionManager::LanguageModeType;
using Server = OptionManager::ServerModeType;

// Refresh selects an entry by the enum's number, while OnLangguageDropDown reads this array by
// position, so the two agree only where position and enum value match.
constexpr Language kLanguages[] = {Language::en, Language::ko, Language::zh_chs};
// The position in this list is cast straight to ServerModeType and back, so the names must stay in
// that enum's order.
constexpr const char* kServerNames[] = {"AUTO", "EU", "AMERICA", "ASIA", "KOREA"};

}  // namespace

void UIPopupOption::Wire() {
    Ref<UIPopupOption> self(this);
    // The new value passed by the toggle is ignored; each action reads isOn from the toggle
    // itself.
    auto toggle = [&](const std::string& path, void (UIPopupOption::*action)()) {
        if (auto* t = Find<ui::Toggle>(path))
            t->onValueChanged = [self, action](bool) {
                // The Ref covers a popup that is gone, and refreshing_ drops changes that come
                // from Refresh rather than from the player.
                if (self && !self->refreshing_) ((*self).*action)();
            };
    };
    toggle(soundToggle, &UIPopupOption::OnSoundToggle);
    toggle(bgmToggle, &UIPopupOption::OnBGMToggle);
    toggle(vibrationToggle, &UIPopupOption::OnVibrationToggle);
    if (auto* d = Find<ui::Dropdown>(langugateDropDown))
        d->onValueChanged = [self](int id) {
            if (self && !self->refreshing_) self->OnLangguageDropDown(id);
        };
    if (auto* d = Find<ui::Dropdown>(serverDropDown))
        d->onValueChanged = [self](int id) {
            if (self && !self->refreshing_) self->OnServerDropDown(id);
        };
    // Both buttons bind the account in the same way; ShowPlatformButtons leaves one of them
    // visible.
    OnButton(socialLoginButtonGoogle, &UIPopupOption::BindAccount);
    OnButton(socialLoginButtoniOS, &UIPopupOption::BindAccount);
    OnButton("Panel/Name/Change", &UIPopupOption::OpenNickname);
    OnButton("Panel/Close", &UIPopupOption::Close);
    ShowPlatformButtons();
}

void UIPopupOption::Start() {
    ShowPlatformButtons();
}

// Android gets the Google button, and every other platform, the desktop included, gets the one at
// the Apple path.
void UIPopupOption::ShowPlatformButtons() {
    bool android = machine().device().platform == Platform::Android;
    if (GameObject* google = Child(socialLoginButtonGoogle)) google->SetActive(android);
    if (GameObject* apple = Child(socialLoginButtoniOS)) apple->SetActive(!android);
    // The desktop's games service is a profile of this computer, named as such.
    if (machine().device().platform == Platform::Desktop)
        if (auto* label = Find<ui::Text>(socialLoginButtoniOS + "/Label"))
            label->SetLocalisationKey("UI.Option.BindDesktop");
}

void UIPopupOption::Open() {
    UIPopup::Open();
    Refresh();
}

// An empty build number counts as none, so the search goes on to the next source.
std::string UIPopupOption::RetrieveBuildName() const {
    auto* options = OptionManager::Instance(machine());
    if (options && options->manifestData() && !options->manifestData()->buildNumber.empty())
        return options->manifestData()->buildNumber;
    if (auto* build = machine().services().Get<BuildIdentity>();
        build && !build->buildNumber.empty())
        return build->buildNumber;
    return "-";
}

// With neither account nor network manager nor build number, this gives "Version: - (Build -)"
// and, on a second line, "Network Compatibility Version: 0".
std::string UIPopupOption::VersionLine() const {
    auto* account = ServerNetworkManager::Instance(machine());
    auto* net = RealtimeNetworkManager::Instance(machine());
    return "Version: " + (account ? account->applicationVersion : std::string("-")) + " (Build " +
           RetrieveBuildName() +
           ")\nNetwork Compatibility Version: " + std::to_string(net ? net->Version() : 0);
}

// An unknown code is returned as it is, so the entry still has a label.
std::string UIPopupOption::LanguageLabel(const std::string& code) {
    if (code == "zh_cht") return "繁體中文";
    if (code == "zh_chs") return "简体中文";
    if (code == "ko") return "한국어";
    if (code == "en") return "English";
    return code;
}

void UIPopupOption::Refresh() {
    auto* options = OptionManager::Instance(machine());
    auto* account = ServerNetworkManager::Instance(machine());
    if (!options) return;
    // Nothing may return between here and the reset at the end, or the switches and dropdowns
    // would stop reacting to the player.
    refreshing_ = true;
    Localisation& table = machine().localisation();
    bool bound = options->LoginMode() == OptionManager::LoginModeType::PLATFORM_DEFAULT;
    // The guest and signed-in blocks exclude each other, so exactly one of the two is switched on.
    if (GameObject* o = Child(guestWarning)) o->SetActive(!bound);
    if (GameObject* o = Child(socialStatus)) o->SetActive(bound);
    if (bound) {
        auto* games = machine().services().Get<social::GamesService>();
        // Without a games service the user name stays empty and the player id is still shown.
        std::string user = games ? games->localUser().userName : std::string();
        if (auto* t = Find<ui::Text>(socialAuthInfoText)) {
            t->SetLocalisationKey("UI.Option.login_as");
            t->SetFormatArgs({account ? account->Account().playerId : std::string(), user});
        }
    } else if (auto* t = Find<ui::Text>(socialUnauthedWarningText)) {
        const Platform platform = machine().device().platform;
        t->SetLocalisationKey("UI.Option.guest_warning");
        // The service's name is translated first and then put into the translated warning as its
        // argument.
        t->SetFormatArgs({table.Get(platform == Platform::Android   ? "UI.Option.Google"
                                    : platform == Platform::Desktop ? "UI.Option.Desktop"
                                                                    : "UI.Option.Apple")});
    }
    if (auto* t = Find<ui::Text>(nickName))
        t->text = OutgameActions::NicknameWithoutTail(machine());
    if (auto* t = Find<ui::Text>(versionInfoText)) t->text = VersionLine();
    if (auto* t = Find<ui::Toggle>(soundToggle)) t->SetIsOn(options->IsSoundOn());
    if (auto* t = Find<ui::Toggle>(bgmToggle)) t->SetIsOn(options->IsBGMOn());
    if (auto* t = Find<ui::Toggle>(vibrationToggle)) t->SetIsOn(options->IsVibrationOn());
    if (auto* d = Find<ui::Dropdown>(langugateDropDown)) {
        // The entries are rebuilt before the value is set, so repeated refreshes do not pile up
        // duplicates.
        d->options.clear();
        for (Language l : kLanguages)
            d->options.push_back(LanguageLabel(OptionManager::LanguageName(l)));
        d->SetValue(static_cast<int>(options->Language()));
    }
    if (auto* d = Find<ui::Dropdown>(serverDropDown)) {
        d->options.assign(std::begin(kServerNames), std::end(kServerNames));
        d->SetValue(static_cast<int>(options->Server()));
    }
    refreshing_ = false;
}

void UIPopupOption::BindAccount() {
    OutgameActions::BindGuestAccount(machine());
}

void UIPopupOption::OpenNickname() {
    if (auto* popup = UIManager::FindPopup<UIPopupNickname>(machine())) popup->Open();
}

void UIPopupOption::OnSoundToggle() {
    if (auto* t = Find<ui::Toggle>(soundToggle))
        if (auto* o = OptionManager::Instance(machine())) o->SetIsSoundOn(t->isOn);
}

void UIPopupOption::OnBGMToggle() {
    if (auto* t = Find<ui::Toggle>(bgmToggle))
        if (auto* o = OptionManager::Instance(machine())) o->SetIsBGMOn(t->isOn);
}

void UIPopupOption::OnVibrationToggle() {
    if (auto* t = Find<ui::Toggle>(vibrationToggle))
        if (auto* o = OptionManager::Instance(machine())) o->SetIsVibrationOn(t->isOn);
}

// With three languages, ids 0 to 2 are accepted and anything else is ignored.
void UIPopupOption::OnLangguageDropDown(int id) {
    auto* options = OptionManager::Instance(machine());
    if (!options || id < 0 || id >= static_cast<int>(std::size(kLanguages))) return;
    // Choosing the language already in use needs neither a question nor a reload.
    if (kLanguages[id] == options->Language()) return;
    auto* manager = UIManager::Instance(machine());
    if (!manager) return;
    Machine* m = &machine();
    Ref<UIPopupOption> self(this);
    // The first callback is for consent: it stores the language and then loads the lobby again.
    // The second is for refusal: nothing was stored, so Refresh puts the dropdown back to the
    // current language.
    manager->ShowAlertLocalized(
        "UI.Message.language_change",
        [m, id] {
            // This callback holds the machine and the id rather than the popup, so it works even
            // if the popup has gone by then.
            if (auto* o = OptionManager::Instance(*m)) o->SetLanguage(kLanguages[id]);
            if (auto* scenes = SceneChangeManager::Instance(*m)) scenes->LoadOutGame(true);
        },
        [self] {
            if (self) self->Refresh();
        });
}

// Five names make ids 0 to 4 valid; the range check comes first because the id is cast to the enum
// unchecked. The choice is stored without a question or a reload.
void UIPopupOption::OnServerDropDown(int id) {
    auto* options = OptionManager::Instance(machine());
    if (!options || id < 0 || id >= static_cast<int>(std::size(kServerNames))) return;
    options->SetServer(static_cast<Server>(id));
}

}  // namespace quillet
