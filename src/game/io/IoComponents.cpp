/*
 * Ties six component types to the names the registry knows them by; each string repeats its class
 * name, and a further type in this group needs its own line here.
 */
#include "game/io/IoComponents.h"

#include "engine/ComponentRegistry.h"
#include "game/io/Bead.h"
#include "game/io/BeadZone.h"
#include "game/io/SkillSetOffer.h"
#include "game/presentation/AdjustLengthOfLine.h"
#include "game/presentation/Billboard.h"
#include "game/presentation/CompensateRotation.h"

namespace quillet {

void RegisterIoComponents(ComponentRegistry& r) {
    r.Register<Bead>("Bead");
    r.Register<BeadZone>("BeadZone");
    r.Register<SkillSetOffer>("SkillSetOffer");
    r.Register<Billboard>("Billboard");
    r.Register<AdjustLengthOfLine>("AdjustLengthOfLine");
    r.Register<CompensateRotation>("CompensateRotation");
}

}  // namespace quillet
