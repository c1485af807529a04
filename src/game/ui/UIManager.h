#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/Machine.h"

namespace quillet {

class GameObject;
class Scene;
class Transform;
class UIPopupAlert;

/// The UI of one scene: its named layers (canvases shown and hidden by name, the objects always
/// present), the alerts, and the busy overlay. Each scene that can open popups has one; it builds
/// its layers from content/ui trees when the scene starts.
class UIManager : public Component {
public:
    static constexpr const char* kPopupCanvas = "Popup Canvas";
    static constexpr const char* kPopupCanvasOverFade = "Popup Canvas Over Fade";
    static constexpr const char* kLoadingCanvas = "Loading Canvas";
    static constexpr const char* kFadeCanvas = "Fade Canvas";
    static constexpr const char* kPauseMenuCanvas = "Pause Menu Canvas";
    static constexpr const char* kWinLoseCanvas = "Win Lose Canvas";

    /// Trees (content/ui) of the one-button and the two-button alert.
    std::string alertPopup1 = "Alert Popup 1";
    std::string alertPopup2 = "Alert Popup 2";
    /// Layers built as the scene starts, shown, then the ones built hidden. A layer whose name an
    /// object of the scene already carries is not built again.
    std::vector<std::string> layers;
    std::vector<std::string> hiddenLayers;
    /// The screen's popups (content/ui trees), built closed into "Popup Canvas".
    std::vector<std::string> popups;
    /// Popups built closed into "Popup Canvas Over Fade": the ones that ask before the screen
    /// has anything to show (the sign-in method while the lobby is still black).
    std::vector<std::string> popupsOverFade;

    static void Describe(Fields<UIManager>& f) {
        f.add("alertPopup1", &UIManager::alertPopup1)
            .add("alertPopup2", &UIManager::alertPopup2)
            .add("layers", &UIManager::layers)
            .add("hiddenLayers", &UIManager::hiddenLayers)
            .add("popups", &UIManager::popups)
            .add("popupsOverFade", &UIManager::popupsOverFade);
    }

    /// The manager of the loaded scenes; never creates one.
    static UIManager* Instance(Machine& machine);
    /// The scene's popup of a kind, open or closed; null when the screen has none.
    template <typename T>
    static T* FindPopup(Machine& machine);

    void Awake() override;

    /// Switch the drawing of the layer with that name on or off (a warning when none exists).
    void ShowCanvas(std::string_view name);
    void HideCanvas(std::string_view name);
    bool IsCanvasShowing(std::string_view name) const;
    /// The same answers without a manager (false where the layer is missing).
    static bool CanvasShowing(Machine& machine, std::string_view name);

    /// Opens a new alert with the text as given: two buttons when there is a cancel callback,
    /// one otherwise; over the fade when asked. Null when the layer is missing (nothing opens and
    /// no callback ever runs).
    UIPopupAlert* ShowAlert(const std::string& text, std::function<void()> onSuccess,
                            std::function<void()> onCancel = {}, bool isOverFade = false);
    UIPopupAlert* ShowAlertLocalized(const std::string& key, std::function<void()> onSuccess,
                                     std::function<void()> onCancel = {});
    /// Closes every open alert of the scene.
    void CloseAllAlert();
    /// The alerts open (or opening) now, oldest first.
    std::vector<UIPopupAlert*> OpenAlerts() const;

    /// The busy overlay on or off.
    void ShowBusy() { ShowCanvas(kLoadingCanvas); }
    void HideBusy() { HideCanvas(kLoadingCanvas); }

    /// Builds the tree content/ui/<name>.json under the parent (or as a root of this manager's
    /// scene); null, logged, when it is missing or malformed.
    GameObject* BuildTree(const std::string& name, Transform* parent);
    static GameObject* BuildTree(Machine& machine, const std::string& name, Transform* parent,
                                 Scene* scene = nullptr);

private:
    GameObject* FindLayer(std::string_view name) const;
};

template <typename T>
T* UIManager::FindPopup(Machine& machine) {
    return machine.scenes().FindObjectOfType<T>(true);
}

}  // namespace quillet
