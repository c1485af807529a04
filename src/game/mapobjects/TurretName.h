#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// The room-wide number of a turret. Turrets are numbered in the order of the view ids of their
/// networked children, which are the same on every machine, so every member numbers them alike.
class TurretName : public Component {
public:
    int identifier = -1;

    static void Describe(Fields<TurretName>& f) { f.add("identifier", &TurretName::identifier); }

    /// The number, numbering the scene's turrets first when needed.
    int Identifier();
    void SetIdentifier(int value) { identifier = value; }
    void Init();

    void Awake() override;
};

}  // namespace quillet
