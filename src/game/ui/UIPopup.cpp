/*
 * Runs a popup through its open and close animations and keeps the backdrops of popups with the
 * same parent in step. Open discards what an earlier run left, makes the popup the last sibling,
 * puts a backdrop directly behind it and starts OpenRoutine. Close starts CloseRoutine, which
 * fades the backdrop, shrinks the panel and deactivates the object. The flags isOpening and
 * isClosing decide which calls are accepted, and animation_ holds the scale routine that a new
 * Open may have to stop.
 */
#include "game/ui/UIPopup.h"

#include <algorithm>
#include <cmath>

#include "engine/Machine.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiSystem.h"
#include "game/ui/UIManager.h"

namespace quillet {

void UIPopup::Awake() {
    EnsureWired();
}

void UIPopup::EnsureWired() {
    if (wired_) return;
    // Set before Wire runs, so a call that comes back here from inside Wire returns at once.
    wired_ = true;
    Wire();
}

GameObject* UIPopup::Child(std::string_view path) const {
    return ui::UiSystem::FindObject(gameObject(), path);
}

void UIPopup::DestroyChildren(std::string_view path) {
    GameObject* parent = Child(path);
    if (!parent) return;
    for (Transform* t : parent->transform().children()) {
        GameObject& child = t->gameObject();
        // A child destroyed earlier in the same frame is still in the list.
        if (child.isDestroyed()) continue;
        child.SetActive(false);
        child.setName("");
        machine().scenes().Destroy(child);
    }
}

void UIPopup::WarnOpenWithoutValues(const std::string& className) {
    machine().log().Warning(className + " shouldn't be open without parameters");
}

void UIPopup::WarnMissing(std::string_view path) const {
    machine().log().Warningf("{}: no button at \"{}\"", gameObject().name(), path);
}

void UIPopup::PlaySound() {
    if (!sound.empty()) machine().audio().Play({sound, "Effect"});
}

bool UIPopup::isOpen() const {
    // Counts a popup that is still scaling in; isSettled does not.
    return gameObject().activeInHierarchy() && !isClosing;
}

bool UIPopup::isSettled() const {
    return gameObject().activeInHierarchy() && !isOpening && !isClosing;
}

void UIPopup::Open() {
    EnsureWired();
    // A popup opened again while it closes starts afresh: the old animation and backdrop go.
    StopRoutine(animation_);
    animation_ = {};
    // The stopped CloseRoutine can no longer clear this flag, and while it is set Close and Update
    // do nothing.
    isClosing = false;
    if (GameObject* old = background.get()) machine().scenes().Destroy(*old);
    background.reset();

    // The popup opened last is drawn over the others (a level-up over the result).
    if (Transform* parent = transform().parent())
        transform().SetSiblingIndex(parent->childCount() - 1);
    // The backdrop and the flash go beside the popup, in its own layer (an alert or a question
    // over the fade darkens what is over the fade, not the screen under it).
    Transform* layerTransform = transform().parent();
    if (!layerTransform)
        if (GameObject* layer = ui::UiSystem::FindObject(machine(), UIManager::kPopupCanvas))
            layerTransform = &layer->transform();
    // Read after the move to the end. Giving this index to the backdrop pushes the popup one place
    // up: at index 4, the backdrop takes 4 and the popup becomes 5, right in front of it.
    size_t index = transform().GetSiblingIndex();
    if (GameObject* back =
            UIManager::BuildTree(machine(), backdropTree, layerTransform, gameObject().scene())) {
        back->transform().SetSiblingIndex(index);
        background = back;
        // Taken from the fresh tree before StackBackdrops can set the colour's alpha to 0.
        if (auto* image = back->GetComponent<ui::Image>()) backdropAlpha_ = image->color.a;
    }
    gameObject().SetActive(true);
    PlaySound();
    if (showWhitecard) {
        if (GameObject* flash = UIManager::BuildTree(machine(), whitecardTree, layerTransform,
                                                     gameObject().scene())) {
            // The index is read again because inserting the backdrop has moved the popup.
            flash->transform().SetSiblingIndex(transform().GetSiblingIndex() + 1);
            whitecard = flash;
        }
    }
    isOpening = true;
    transform().setLocalScale(Vec3(0.0f));
    // Needs the popup active and its backdrop stored, since others are left out of the choice; run
    // earlier, it would leave the previous top popup's backdrop visible as well.
    StackBackdrops();
    animation_ = StartRoutine(OpenRoutine());
}

bool UIPopup::AnotherOpenBeside() const {
    for (UIPopup* other : machine().scenes().FindObjectsOfType<UIPopup>())
        if (other != this && other->transform().parent() == transform().parent() &&
            other->gameObject().activeInHierarchy() && !other->isClosing)
            return true;
    return false;
}

// Hidden backdrops get alpha 0 but stay alive, so they can come back. With popups at sibling
// indexes 3 and 5, both with opacity 0.6, the one at 5 shows 0.6 and the other 0; when the one at
// 5 closes, the next call gives 0.6 back to the other.
void UIPopup::StackBackdrops() {
    std::vector<UIPopup*> open;
    for (UIPopup* p : machine().scenes().FindObjectsOfType<UIPopup>())
        if (p->transform().parent() == transform().parent() &&
            p->gameObject().activeInHierarchy() && !p->isClosing && p->background)
            open.push_back(p);
    if (open.empty()) return;
    UIPopup* top = *std::max_element(open.begin(), open.end(), [](UIPopup* a, UIPopup* b) {
        return a->transform().GetSiblingIndex() < b->transform().GetSiblingIndex();
    });
    for (UIPopup* p : open)
        if (auto* image = p->background->GetComponent<ui::Image>())
            image->color.a = p == top ? p->backdropAlpha_ : 0.0f;
}

Routine UIPopup::OpenRoutine() {
    float passed = 0.0f;
    while (passed < onOffTime) {
        // With onOffTime 0.1 and 0.025 s passed, t is sqrt(0.25) = 0.5: half size after a quarter
        // of the time. An onOffTime of 0 skips the loop, so nothing is divided by zero.
        float t = std::sqrt(passed / onOffTime);  // fast start, slow end
        transform().setLocalScale(Vec3(t));
        passed += machine().clock().deltaTime();
        co_await NextFrame();
    }
    transform().setLocalScale(Vec3(1.0f));
    // Flag and handle are reset before OnOpen because an override may call Close, which is refused
    // while isOpening is set and stores its own routine in animation_.
    isOpening = false;
    animation_ = {};
    OnOpen();
}

void UIPopup::Close() {
    if (isOpening || isClosing) return;
    if (!gameObject().activeInHierarchy()) return;  // closed already: nothing to animate
    PlaySound();
    // Set before StackBackdrops, which would otherwise still pick this popup as the top one.
    isClosing = true;
    // Closing over another popup hands the backdrop to it at once, so the screen under both
    // stays as dark as it was.
    if (AnotherOpenBeside()) {
        if (GameObject* back = background.get()) machine().scenes().Destroy(*back);
        background.reset();
        StackBackdrops();
    }
    animation_ = StartRoutine(CloseRoutine());
}

Routine UIPopup::FadeBackdrop(float seconds) {
    GameObject* back = background.get();
    auto* image = back ? back->GetComponent<ui::Image>() : nullptr;
    if (!image) co_return;
    // Open stops only animation_, so this fade can outlive the backdrop it works on; the Ref turns
    // null when the image is gone.
    Ref<ui::Image> held(image);
    float start = image->color.a;
    float passed = 0.0f;
    while (passed < seconds && held) {
        held->color.a = start * (1.0f - passed / seconds);
        passed += machine().clock().deltaTime();
        co_await NextFrame();
    }
    if (held) held->color.a = 0.0f;
}

Routine UIPopup::CloseRoutine() {
    // Timed a little shorter than the shrinking: 0.095 s against 0.1 s. If the backdrop was
    // already handed over in Close, it ends at once.
    StartRoutine(FadeBackdrop(0.95f * onOffTime));
    float passed = 0.0f;
    while (passed < onOffTime) {
        float f = passed / onOffTime;
        // Halfway through, f is 0.5 and the scale is still 0.75.
        transform().setLocalScale(Vec3(1.0f - f * f));  // slow start, fast end
        passed += machine().clock().deltaTime();
        co_await NextFrame();
    }
    transform().setLocalScale(Vec3(0.0f));
    if (GameObject* back = background.get()) machine().scenes().Destroy(*back);
    background.reset();
    isClosing = false;
    animation_ = {};
    OnClosed();
    gameObject().SetActive(false);  // ends this routine too: nothing may follow
}

void UIPopup::Update() {
    if (!machine().input().backPressed() || isClosing) return;
    if (UIManager::CanvasShowing(machine(), UIManager::kLoadingCanvas) ||
        UIManager::CanvasShowing(machine(), UIManager::kFadeCanvas))
        return;
    machine().log().Debug("Closing: " + gameObject().name());
    Close();
}

}  // namespace quillet
