#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// Returns its pooled object to the pool `time` seconds after each hand-out.
class DespawnIn : public Component {
public:
    float time = 1.0f;

    static void Describe(Fields<DespawnIn>& f) { f.add("time", &DespawnIn::time); }

    void OnSpawn() override;
    void OnDespawn() override;

private:
    Routine ReturnLater();
    RoutineHandle pending_;
};

}  // namespace quillet
