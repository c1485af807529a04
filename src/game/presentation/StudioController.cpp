/*
 * Steps a preview hero through a list of skins and saves screen pictures named after them. The
 * member idx is the shared state: Show and Capture both take their skin from it through
 * currentSkin, whether the keys in Update or the CaptureAll routine moved it. Start brings idx
 * into range, shows that skin and begins the routine when a StudioBatch asks for it.
 */
#include "game/presentation/StudioController.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/ScreenCapture.h"
#include "game/character/Skin.h"
#include "game/flow/QuitRequest.h"

namespace quillet {

std::string StudioController::currentSkin() const {
    if (idx < 0 || idx >= static_cast<int>(skinNameList.size())) return {};
    return skinNameList[static_cast<size_t>(idx)];
}

void StudioController::Start() {
    int count = static_cast<int>(skinNameList.size());
    // The empty list is handled apart because clamp needs its lower bound not above its upper, and
    // count - 1 would be -1. With 5 skins, a stored idx of 9 becomes 4.
    idx = count == 0 ? 0 : std::clamp(idx, 0, count - 1);
    // The picture is named after the list's skin, so the preview wears it from the start.
    Show();
    if (auto* batch = machine().services().Get<StudioBatch>(); batch && batch->captureAll)
        StartRoutine(CaptureAll(batch->settleFrames));
}

Routine StudioController::CaptureAll(int settleFrames) {
    // The loop runs on the member, not a local, because Show and Capture read the skin from it.
    for (idx = 0; idx < static_cast<int>(skinNameList.size()); ++idx) {
        Show();
        // The picture is taken only after the new skin has had its frames on screen; a count of 0
        // captures straight after Show.
        for (int i = 0; i < settleFrames; ++i) co_await NextFrame();
        Capture();
    }
    // The loop leaves idx equal to the list's size, where currentSkin gives an empty name, so it
    // returns to the first entry.
    idx = 0;
    if (auto* quit = machine().services().Get<QuitRequest>())
        quit->requested = true;
    else
        machine().log().Info("StudioController: every skin captured");
}

void StudioController::Update() {
    Input& input = machine().input();
    int count = static_cast<int>(skinNameList.size());
    if (input.GetKeyDown("a") && idx > 0) {
        --idx;
        Show();
    }
    // For an empty list count - 1 is -1, so idx stays 0 and neither key moves it.
    if (input.GetKeyDown("d") && idx < count - 1) {
        ++idx;
        Show();
    }
    if (input.GetKeyDown("space")) Capture();
}

void StudioController::Show() {
    std::string name = currentSkin();
    if (SkinApplier* applier = skinApplier.get(); applier && !name.empty())
        applier->ApplySkin(name);
}

void StudioController::Capture() {
    std::string name = currentSkin();
    if (name.empty()) return;
    // The file name comes from content; only a plain skin name may become one, never a path.
    if (!Skin::IsValidName(name)) {
        machine().log().Errorf("StudioController.Capture: not a plain skin name \"{}\"", name);
        return;
    }
    std::string file = name + ".png";
    ScreenCapture* capture = machine().services().Get<ScreenCapture>();
    if (!capture) {
        machine().log().Error("StudioController.Capture: no screen to capture");
        return;
    }
    std::string error;
    // A failed save is logged and nothing more, so a batch run carries on with the next skin.
    if (!capture->Capture(file, &error)) {
        machine().log().Errorf("StudioController.Capture: {}: {}", file, error);
        return;
    }
    machine().log().Info(file + kCaptureFinish);
}

}  // namespace quillet
