#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/Math.h"

namespace quillet {

/// An off-mesh link of the map: a way between two points of the navigation mesh that walking
/// cannot take (a jump onto a ledge). Points are in the object's own space; links enter the
/// mesh when it is baked.
class NavMeshLink final : public Component {
public:
    Vec3 startPoint{0.0f};
    Vec3 endPoint{0.0f, 0.0f, 1.0f};
    bool bidirectional = true;

    static void Describe(Fields<NavMeshLink>& f) {
        f.add("startPoint", &NavMeshLink::startPoint)
            .add("endPoint", &NavMeshLink::endPoint)
            .add("bidirectional", &NavMeshLink::bidirectional);
    }

    Vec3 worldStart() const;
    Vec3 worldEnd() const;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace quillet
