/*
 * Caches the player's options in memory over the preferences store. Getters and setters first make
 * sure the store has been read, so they work even when called before Awake. A setter updates the
 * cached value, writes its key and saves the store at once. The language setter also switches the
 * localisation table. Loading additionally reads an optional build manifest from the content.
 */
#include "game/flow/OptionManager.h"

#include "engine/Machine.h"

namespace quillet {

namespace {
const char* TrueFalse(bool b) {
    return b ? "True" : "False";
}
}  // namespace

OptionManager* OptionManager::Instance(Machine& machine) {
    return machine.Instance<OptionManager>();
}

std::string OptionManager::LanguageName(LanguageModeType language) {
    switch (language) {
        case LanguageModeType::en:
            return "en";
        case LanguageModeType::ko:
            return "ko";
        case LanguageModeType::zh_chs:
            return "zh_chs";
    }
    // Reached only by a number cast to the enum that matches no enumerator.
    return "en";
}

// Two spellings exist for Chinese: "zh_chs" goes into the store, "zh-CHS" to the localisation
// table. The other languages use one text for both.
std::string OptionManager::LanguageCode(LanguageModeType language) {
    return language == LanguageModeType::zh_chs ? "zh-CHS" : LanguageName(language);
}

// Exact, case-sensitive inverse of LanguageName; a language added to one must be added to the
// other, or its stored choice will not load.
std::optional<OptionManager::LanguageModeType> OptionManager::LanguageFromName(
    std::string_view name) {
    if (name == "en") return LanguageModeType::en;
    if (name == "ko") return LanguageModeType::ko;
    if (name == "zh_chs") return LanguageModeType::zh_chs;
    return std::nullopt;
}

// Runs from Awake and from the first access, whichever comes first; Awake reads again even if the
// values are already loaded. A missing key leaves the member as it was, which on a first load is
// its default.
void OptionManager::LoadData() {
    isValueLoaded_ = true;
    PrefsStore& p = machine().prefs();
    if (p.Has(kLoginModeKey)) {
        int v = p.GetInt(kLoginModeKey);
        // The bounds are those of LoginModeType; a stored 3 is ignored, so no value outside the
        // enum gets in.
        if (v >= 0 && v <= 2) loginMode_ = static_cast<LoginModeType>(v);
    }
    // Only 1 means on.
    if (p.Has(kBgmKey)) isBGMOn_ = p.GetInt(kBgmKey) == 1;
    if (p.Has(kSoundKey)) isSoundOn_ = p.GetInt(kSoundKey) == 1;
    if (p.Has(kVibrationKey)) isVibrationOn_ = p.GetInt(kVibrationKey) == 1;
    if (p.Has(kLanguageKey))
        if (auto l = LanguageFromName(p.GetString(kLanguageKey))) language_ = *l;
    if (p.Has(kServerKey)) {
        int v = p.GetInt(kServerKey);
        // Bounds of ServerModeType, 0 to 4. Both this check and the enum must grow together with
        // the region names in RealtimeNetworkManager.
        if (v >= 0 && v <= 4) server_ = static_cast<ServerModeType>(v);
    }
    std::string error;
    auto manifest = machine().content().ReadJson("UnityCloudBuildManifest.json", error);
    if (!manifest || !manifest->is_object()) {
        // Drops data from an earlier load, so manifestData() is empty whenever the manifest cannot
        // be read.
        manifestData_.reset();
        machine().log().Info("OptionManager.LoadData: No cloud manifest");
        return;
    }
    ManifestData m;
    // A missing or non-string entry becomes an empty text instead of failing the whole manifest.
    auto text = [&](const char* key) {
        auto it = manifest->find(key);
        return it != manifest->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    m.scmCommitId = text("scmCommitId");
    m.scmBranch = text("scmBranch");
    m.buildNumber = text("buildNumber");
    m.buildStartTime = text("buildStartTime");
    m.projectId = text("projectId");
    m.bundleId = text("bundleId");
    m.xcodeVersion = text("xcodeVersion");
    m.cloudBuildTargetName = text("cloudBuildTargetName");
    m.unityVersion = text("unityVersion");
    manifestData_ = m;
}

OptionManager::LoginModeType OptionManager::LoginMode() {
    EnsureLoaded();
    return loginMode_;
}

void OptionManager::SaveLoginMode(LoginModeType mode) {
    EnsureLoaded();
    loginMode_ = mode;
    machine().log().Infof("OptionManager.SaveLoginMode: {}", static_cast<int>(mode));
    machine().prefs().SetInt(kLoginModeKey, static_cast<int>(mode));
    machine().prefs().Save();
}

bool OptionManager::IsBGMOn() {
    EnsureLoaded();
    return isBGMOn_;
}

void OptionManager::SetIsBGMOn(bool on) {
    EnsureLoaded();
    isBGMOn_ = on;
    machine().log().Infof("OptionManager.SaveBGM: {}", TrueFalse(on));
    machine().prefs().SetInt(kBgmKey, on ? 1 : 0);
    machine().prefs().Save();
}

bool OptionManager::IsSoundOn() {
    EnsureLoaded();
    return isSoundOn_;
}

void OptionManager::SetIsSoundOn(bool on) {
    EnsureLoaded();
    isSoundOn_ = on;
    machine().log().Infof("OptionManager.SaveSound: {}", TrueFalse(on));
    machine().prefs().SetInt(kSoundKey, on ? 1 : 0);
    machine().prefs().Save();
}

bool OptionManager::IsVibrationOn() {
    EnsureLoaded();
    return isVibrationOn_;
}

void OptionManager::SetIsVibrationOn(bool on) {
    EnsureLoaded();
    isVibrationOn_ = on;
    machine().log().Infof("OptionManager.SaveVibration: {}", TrueFalse(on));
    machine().prefs().SetInt(kVibrationKey, on ? 1 : 0);
    machine().prefs().Save();
}

OptionManager::LanguageModeType OptionManager::Language() {
    EnsureLoaded();
    return language_;
}

// Stores the language under its name but hands the table its code, so choosing zh_chs saves
// "zh_chs" and selects "zh-CHS".
void OptionManager::SetLanguage(LanguageModeType language) {
    EnsureLoaded();
    language_ = language;
    machine().log().Info("OptionManager.SaveLanguage: " + LanguageName(language));
    machine().prefs().SetString(kLanguageKey, LanguageName(language));
    machine().prefs().Save();
    machine().localisation().SetLanguage(LanguageCode(language));
}

OptionManager::ServerModeType OptionManager::Server() {
    EnsureLoaded();
    return server_;
}

// Changes no live connection: RealtimeNetworkManager reads the option when it looks up its doors.
void OptionManager::SetServer(ServerModeType server) {
    EnsureLoaded();
    server_ = server;
    machine().log().Infof("OptionManager.SaveServer: {}", static_cast<int>(server));
    machine().prefs().SetInt(kServerKey, static_cast<int>(server));
    machine().prefs().Save();
}

// Asks the store rather than language_, because language_ is also en when nothing was ever chosen.
bool OptionManager::IsLanguageSelected() {
    PrefsStore& p = machine().prefs();
    return p.Has(kLanguageKey) && LanguageFromName(p.GetString(kLanguageKey)).has_value();
}

}  // namespace quillet
