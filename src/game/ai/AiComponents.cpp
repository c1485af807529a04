/*
 * Makes the autoplay driver available in the registry under its class name.
 */
#include "game/ai/AiComponents.h"

#include "engine/ComponentRegistry.h"
#include "game/ai/AutoplayDriver.h"

namespace quillet {

void RegisterAiComponents(ComponentRegistry& r) {
    r.Register<AutoplayDriver>("AutoplayDriver");
}

}  // namespace quillet
