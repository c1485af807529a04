/*
 * Decides once, at start, and only ever disables: a profile that shows vignetting leaves the
 * effect's own state as it was.
 */
#include "game/presentation/ImageEffectOptions.h"

#include "engine/GameObject.h"
#include "game/presentation/PerformanceManager.h"

namespace quillet {

void ImageEffectOptions::Start() {
    if (PerformanceManager::ShowVignetting(machine())) return;
    Vignette* vignette = vignettingEffect ? vignettingEffect.get() : GetComponent<Vignette>();
    if (vignette) vignette->setEnabled(false);
}

}  // namespace quillet
