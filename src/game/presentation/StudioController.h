#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Fields.h"
#include "game/character/SkinApplier.h"

namespace quillet {

/// Asks the studio to save a picture of every skin of its list in turn and then to end the
/// program (the collection's thumbnails are made so). Kept in the machine's services.
struct StudioBatch {
    bool captureAll = false;
    /// Frames each skin is shown before its picture is taken.
    int settleFrames = 4;
};

/// The skin picture tool: a preview scene where "a" and "d" step through the skins on a preview
/// hero and "space" saves a picture of the screen named after the skin shown.
class StudioController : public Component {
public:
    /// Follows the saved file's name in the log line that says the picture is done.
    static constexpr const char* kCaptureFinish = "Capture Finish !!!";

    std::vector<std::string> skinNameList;
    Ref<SkinApplier> skinApplier;
    int idx = 0;

    static void Describe(Fields<StudioController>& f) {
        f.add("skinNameList", &StudioController::skinNameList)
            .add("skinApplier", &StudioController::skinApplier)
            .add("idx", &StudioController::idx);
    }

    /// The skin shown now; empty when the list is.
    std::string currentSkin() const;

    void Start() override;
    void Update() override;

private:
    void Show();
    void Capture();
    Routine CaptureAll(int settleFrames);
};

}  // namespace quillet
