#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/animation/Animator.h"

namespace quillet {

/// Throws a character that steps on it. Each machine pushes only the characters it owns; it shows
/// the expansion for the others' characters too, and the throw reaches the others through
/// movement replication.
class Springboard : public Component {
public:
    static constexpr const char* kIsOnParameter = "IsOn";
    static constexpr float kExpansionTime = 0.5f;

    std::string interectingLayerName = "Character";
    /// The launch velocity in the springboard's own axes (scaled with it).
    Vec3 forceVector{0.0f};
    Ref<Animator> animator;
    bool isExpanded = false;

    static void Describe(Fields<Springboard>& f) {
        f.add("interectingLayerName", &Springboard::interectingLayerName)
            .add("forceVector", &Springboard::forceVector)
            .add("animator", &Springboard::animator);
    }

    /// The launch velocity in world space.
    Vec3 WorldForce() const;

    void Awake() override;
    void OnTriggerStay(Collider& other) override;

private:
    bool TryGiveForce(Collider& other) const;
    Routine Contract();
};

}  // namespace quillet
