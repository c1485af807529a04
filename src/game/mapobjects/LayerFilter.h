#pragma once

#include <string>

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/physics/Collider.h"

namespace quillet {

/// True when the collider's object is on the named layer. An unknown name matches nothing.
inline bool IsOnLayer(Machine& machine, const Collider& collider, const std::string& layerName) {
    int layer = machine.content().layers().NameToLayer(layerName);
    return layer >= 0 && collider.gameObject().layer() == layer;
}

}  // namespace quillet
