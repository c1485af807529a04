#pragma once

#include "game/combat/ProjectileGuided.h"

namespace quillet {

/// A bolt from the muzzle to its target: the projectile sits at the victim's middle and follows
/// it, `head` marks the muzzle end.
class ProjectileLightning : public ProjectileGuided {
public:
    Ref<GameObject> head;

    static void Describe(Fields<ProjectileLightning>& f) {
        ProjectileGuided::Describe(f);
        f.add("head", &ProjectileLightning::head);
    }

    void UpdateTime() override;
    void UpdateVisual() override;
    void OnSpawn() override;
};

}  // namespace quillet
