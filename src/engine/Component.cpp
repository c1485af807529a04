/*
 * Links a component to its owner object and, through it, to the machine that runs its routines and
 * switches it on or off.
 */
#include "engine/Component.h"

#include "engine/Machine.h"

namespace quillet {

Component::~Component() = default;

Transform& Component::transform() const {
    return owner_->transform();
}

Machine& Component::machine() const {
    return owner_->machine();
}

void Component::setEnabled(bool on) {
    // Without an owner only the flag changes; with one, the change goes through the scenes.
    if (!owner_) {
        enabled_ = on;
        return;
    }
    owner_->machine().scenes().SetComponentEnabled(*this, on);
}

bool Component::isActiveAndEnabled() const {
    // False as soon as destruction is requested, even while the object still exists.
    return owner_ && enabled_ && owner_->activeInHierarchy() && !destroyRequested_;
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (!owner_ || !owner_->activeInHierarchy()) {
        // A switched-off object runs no routines; one started on it would never be stopped.
        machine().log().Warningf(
            "Component.StartRoutine: \"{}\" is not active; the routine does not run",
            owner_ ? owner_->name() : std::string("?"));
        return {};
    }
    return machine().routines().Start(*this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle handle) {
    machine().routines().Stop(handle);
}

void Component::StopAllRoutines() {
    machine().routines().StopAll(*this);
}

}  // namespace quillet
