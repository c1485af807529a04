/*
 * Makes sure the persistent managers object exists, then settles the display language. Awake does
 * both only when no such object is found, and language selection comes last because it looks up
 * the OptionManager. A stored choice wins over the device's language, and English is the last
 * resort.
 */
#include "game/flow/ManagerLoader.h"

#include <algorithm>
#include <cctype>

#include "engine/Machine.h"
#include "game/flow/OptionManager.h"

namespace quillet {

namespace {
constexpr const char* kManagersName = "Managers";

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}
}  // namespace

void ManagerLoader::Awake() {
    if (machine().scenes().Find(kManagersName)) return;
    GameObject* managers = machine().Instantiate(managersTemplate);
    if (!managers) {
        machine().log().Error("ManagerLoader.Awake: the managers template \"" + managersTemplate +
                              "\" could not be made");
        return;
    }
    // The lookup at the top of Awake goes by this name, so it is what stops a second copy.
    managers->setName(kManagersName);
    machine().scenes().DontDestroyOnLoad(*managers);
    SelectLanguage();
}

void ManagerLoader::SelectLanguage() {
    Localisation& table = machine().localisation();
    auto* options = OptionManager::Instance(machine());
    if (options && options->IsLanguageSelected()) {
        table.SetLanguage(OptionManager::LanguageCode(options->Language()));
        return;
    }
    std::string device = machine().device().language;
    std::string lower = Lower(device);
    std::string code;
    // Every Chinese variant is shown as Simplified Chinese.
    if (lower.rfind("zh", 0) == 0)
        code = "zh-CHS";
    else if (table.Supports(device))
        code = device;
    else if (auto dash = device.find('-');
             dash != std::string::npos && table.Supports(device.substr(0, dash)))
        code = device.substr(0, dash);
    // The English fallback is not stored, so a later run tries the device's language again.
    if (code.empty() || !table.Supports(code)) {
        table.SetLanguage("en");
        return;
    }
    table.SetLanguage(code);
    machine().log().Info("ManagerLoader.SelectLanguageManagerLanguage: " + code);
    if (!options) return;
    // Lowered, "zh-CHS" becomes "zh-chs", which LanguageFromName does not know (it expects
    // "zh_chs"), hence the separate branch.
    if (code == "zh-CHS" || code == "zh-Hans") {
        options->SetLanguage(OptionManager::LanguageModeType::zh_chs);
    } else if (auto l = OptionManager::LanguageFromName(Lower(code))) {
        // A table language without an enum value is shown but not stored.
        options->SetLanguage(*l);
    }
}

}  // namespace quillet
