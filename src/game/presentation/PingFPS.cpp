/*
 * Counts frames against the real-time clock and, as each half-second period runs out, writes the
 * rate and the room's ping to a label. Start sets the first deadline and finds the label that
 * Update relies on.
 */
#include "game/presentation/PingFPS.h"

#include "engine/DisplaySettings.h"
#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/TextFormat.h"
#include "game/backend/ServerNetworkManager.h"
#include "services/room/RoomService.h"

namespace quillet {

void PingFPS::Start() {
    auto* account = ServerNetworkManager::Instance(machine());
    // Only where it was asked for: title data, or the command line's flag.
    auto* display = machine().services().Get<DisplaySettings>();
    bool asked = (account && account->Account().showFPS) || (display && display->showFps);
    if (!asked) gameObject().SetActive(false);
    m_FpsNextPeriod = machine().clock().realtimeSinceStartup() + fpsMeasurePeriod;
    if (!m_Text) m_Text = Ref<ui::Text>(GetComponent<ui::Text>());
}

void PingFPS::Update() {
    ++m_FpsAccumulator;
    double now = machine().clock().realtimeSinceStartup();
    // Most frames end here, only counted. When the period is over, 30 counted frames give 30 / 0.5
    // = 60; the deadline then moves by a fixed step, so one late frame does not shift later
    // periods.
    if (now <= m_FpsNextPeriod) return;
    // A period holds half a second of frames.
    m_CurrentFps = static_cast<int>(m_FpsAccumulator / fpsMeasurePeriod);
    m_FpsAccumulator = 0;
    m_FpsNextPeriod += fpsMeasurePeriod;
    auto* room = machine().services().Get<RoomService>();
    // A ping of 0 also stands for no room service or no connection.
    int ping = room && room->isConnected() ? room->ping() : 0;
    if (m_Text) m_Text->text = FormatText(display, {m_CurrentFps, ping}).text;
}

}  // namespace quillet
