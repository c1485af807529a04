#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// Removes its object on the first frame at or after `life` seconds of its life.
class AutoDestruction : public Component {
public:
    float life = 0.5f;
    float lifePassed = 0.0f;

    static void Describe(Fields<AutoDestruction>& f) {
        f.add("life", &AutoDestruction::life).add("lifePassed", &AutoDestruction::lifePassed);
    }

    void Update() override;
};

}  // namespace quillet
