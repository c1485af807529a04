#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/physics/LayerMask.h"

namespace quillet {

/// Stretches an aiming line along its object's forward axis up to the first obstacle.
class AdjustLengthOfLine : public Component {
public:
    /// The layers that stop the line.
    LayerMask layerMask;
    float maxLength = 50.0f;
    /// The line stops this short of the obstacle, but is never shorter than minLength.
    float gap = 1.0f;
    float minLength = 0.1f;

    static void Describe(Fields<AdjustLengthOfLine>& f) {
        f.add("layerMask", &AdjustLengthOfLine::layerMask)
            .add("maxLength", &AdjustLengthOfLine::maxLength)
            .add("gap", &AdjustLengthOfLine::gap)
            .add("minLength", &AdjustLengthOfLine::minLength);
    }

    void Update() override;
};

}  // namespace quillet
