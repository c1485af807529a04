/*
 * Builds a scene's canvases and popups from JSON trees, then finds them again by name to show,
 * hide or fill them. Awake creates the layers first and the closed popups inside them; ShowAlert
 * later adds a fresh alert to one of the popup layers. No pointers to layers or alerts are kept:
 * FindLayer and OpenAlerts search the live objects on each call, so names are what ties the parts
 * together. Every tree comes through the static BuildTree.
 */
#include "game/ui/UIManager.h"

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiSystem.h"
#include "game/ui/UIPopupAlert.h"

namespace quillet {

UIManager* UIManager::Instance(Machine& machine) {
    return machine.scenes().Instance<UIManager>();
}

void UIManager::Awake() {
    Scene* scene = gameObject().scene();
    auto build = [&](const std::string& name, bool shown) {
        if (FindLayer(name)) return;
        GameObject* layer = BuildTree(machine(), name, nullptr, scene);
        if (!layer) return;
        // A hidden layer has only its canvas disabled while its object stays active. FindLayer
        // passes over inactive objects, so switching the object off would put the layer out of
        // ShowCanvas's reach.
        if (auto* canvas = layer->GetComponent<ui::Canvas>())
            canvas->setEnabled(shown);
        else
            machine().log().Warningf("UIManager.Awake: the tree \"{}\" is not a canvas", name);
    };
    // Layers come before popups because the popup canvases may themselves be in these lists, and
    // buildPopups needs them as parents.
    for (const auto& name : layers) build(name, true);
    for (const auto& name : hiddenLayers) build(name, false);
    auto buildPopups = [&](const std::vector<std::string>& names, const char* layerName) {
        GameObject* popupLayer = FindLayer(layerName);
        for (const auto& name : names) {
            if (!popupLayer) {
                machine().log().Warningf("UIManager.Awake: no layer for the popup \"{}\"", name);
                continue;
            }
            // Unlike a layer, a popup is closed by switching its whole object off.
            if (GameObject* popup = BuildTree(name, &popupLayer->transform()))
                popup->SetActive(false);
        }
    };
    buildPopups(popups, kPopupCanvas);
    buildPopups(popupsOverFade, kPopupCanvasOverFade);
}

// Gives the first active object with this name that also has a canvas; an object that merely
// shares the name is passed over. Whether the canvas is enabled is not asked, so hidden layers are
// found too.
GameObject* UIManager::FindLayer(std::string_view name) const {
    for (auto& o : machine().scenes().objects())
        if (!o->isDestroyed() && o->activeInHierarchy() && o->name() == name &&
            o->GetComponent<ui::Canvas>())
            return o.get();
    return nullptr;
}

void UIManager::ShowCanvas(std::string_view name) {
    GameObject* layer = FindLayer(name);
    if (!layer) {
        machine().log().Warning("The canvas with name of " + std::string(name) + "isn't exist.");
        return;
    }
    // FindLayer returns only objects that have a canvas, so the component needs no null check here
    // or in HideCanvas.
    layer->GetComponent<ui::Canvas>()->setEnabled(true);
}

void UIManager::HideCanvas(std::string_view name) {
    GameObject* layer = FindLayer(name);
    if (!layer) {
        machine().log().Warning("The canvas with name of " + std::string(name) + "isn't exist.");
        return;
    }
    layer->GetComponent<ui::Canvas>()->setEnabled(false);
}

bool UIManager::IsCanvasShowing(std::string_view name) const {
    return CanvasShowing(machine(), name);
}

// Keeps looking past a canvas of this name that is not shown, so with duplicates one visible
// canvas is enough for true. FindLayer instead settles on its first match.
bool UIManager::CanvasShowing(Machine& machine, std::string_view name) {
    for (auto& o : machine.scenes().objects()) {
        if (o->isDestroyed() || o->name() != name) continue;
        if (auto* canvas = o->GetComponent<ui::Canvas>(); canvas && canvas->shown()) return true;
    }
    return false;
}

UIPopupAlert* UIManager::ShowAlert(const std::string& text, std::function<void()> onSuccess,
                                   std::function<void()> onCancel, bool isOverFade) {
    GameObject* layer = FindLayer(isOverFade ? kPopupCanvasOverFade : kPopupCanvas);
    if (!layer) return nullptr;
    // The choice of tree must be made before onCancel is moved away below. An empty callback means
    // the one-button alert.
    const std::string& tree = onCancel ? alertPopup2 : alertPopup1;
    GameObject* built = BuildTree(tree, &layer->transform());
    auto* alert = built ? built->GetComponent<UIPopupAlert>() : nullptr;
    if (!alert) {
        machine().log().Errorf("UIManager.ShowAlert: the tree \"{}\" has no alert", tree);
        // A tree without an alert component is removed again, so that no stray object stays on the
        // popup layer.
        if (built) machine().scenes().Destroy(*built);
        return nullptr;
    }
    alert->OpenWithValues(text, std::move(onSuccess), std::move(onCancel));
    return alert;
}

UIPopupAlert* UIManager::ShowAlertLocalized(const std::string& key, std::function<void()> onSuccess,
                                            std::function<void()> onCancel) {
    // The localised form always opens in the ordinary popup layer, never over the fade.
    return ShowAlert(machine().localisation().Get(key), std::move(onSuccess), std::move(onCancel),
                     false);
}

void UIManager::CloseAllAlert() {
    // OpenAlerts returns its own list, so closing an alert does not alter the sequence being
    // walked.
    for (UIPopupAlert* alert : OpenAlerts()) alert->Close();
}

std::vector<UIPopupAlert*> UIManager::OpenAlerts() const {
    std::vector<UIPopupAlert*> out;
    for (auto* alert : machine().scenes().FindObjectsOfType<UIPopupAlert>())
        if (alert->isOpen()) out.push_back(alert);
    return out;
}

// This manager's scene matters only when parent is null; otherwise the parent's scene wins.
GameObject* UIManager::BuildTree(const std::string& name, Transform* parent) {
    return BuildTree(machine(), name, parent, gameObject().scene());
}

GameObject* UIManager::BuildTree(Machine& machine, const std::string& name, Transform* parent,
                                 Scene* scene) {
    std::string source = "ui/" + name + ".json";
    std::string error;
    auto desc = machine.content().ReadJson(source, error);
    // Valid JSON whose top level is not an object is refused as well. When the reader left no
    // message, the log names the path instead, such as "ui/Alert Popup 1.json".
    if (!desc || !desc->is_object()) {
        machine.log().Errorf("UIManager.BuildTree: {}", error.empty() ? source : error);
        return nullptr;
    }
    // A child has to live in its parent's scene, so the parent overrides whatever scene was passed
    // in.
    if (parent) scene = parent->gameObject().scene();
    return machine.content().InstantiateDescription(*desc, source, parent, scene);
}

}  // namespace quillet
