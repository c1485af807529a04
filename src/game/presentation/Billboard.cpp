#include "game/presentation/Billboard.h"

#include "engine/Machine.h"

namespace quillet {

void Billboard::Start() {
    if (!cameraToUse) cameraToUse = Camera::main(machine());
}

void Billboard::LateUpdate() {
    Camera* camera = cameraToUse.get();
    if (!camera) return;
    // Looking at the camera itself, not at the point named by the difference vector: a label
    // must face the camera wherever the label stands.
    if (math::Distance(camera->transform().position(), transform().position()) < 1e-6f) return;
    transform().LookAt(camera->transform().position());
}

}  // namespace quillet
