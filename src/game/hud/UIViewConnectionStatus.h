#pragma once

#include <optional>
#include <string>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Localisation.h"
#include "game/hud/HudTemplate.h"
#include "services/room/RoomService.h"

namespace quillet {

/// The loading cover of a match ("Loading Canvas") with the room connection's status on it: while
/// the connection is on its way (or on its way out) the cover shows "server: state" and the hints
/// for the two controls; once the room is joined it goes.
class UIViewConnectionStatus : public Component {
public:
    static constexpr const char* kCanvasName = "Loading Canvas";

    std::string canvasTemplate = "Match Loading Cover";

    static void Describe(Fields<UIViewConnectionStatus>& f) {
        f.add("canvasTemplate", &UIViewConnectionStatus::canvasTemplate);
    }

    bool isShowing() const { return isShowing_; }
    /// Shows or hides the cover, only when that changes what shows.
    void ShowItems(bool toSet);
    /// The state as the player's language says it ("UI.Connection." + its name), or its name
    /// where the table has no text for it.
    static std::string StateText(Localisation& texts, RoomConnectionState state);

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    HudTemplate canvasBuilder_;
    Ref<GameObject> canvas_;
    bool isShowing_ = true;
    std::optional<RoomConnectionState> previousState_;
};

}  // namespace quillet
