#pragma once

#include "game/combat/Weapon.h"

namespace quillet {

/// Planted mines: the shooter's machine plants the networked "Mine"; its explosion is a blast in
/// the planter's name, reported as a mine hit.
class WeaponMine : public Weapon {
public:
    static constexpr const char* kMineTemplate = "Mine";

    int allowedMineCount = 1;

    static void Describe(Fields<WeaponMine>& f) {
        Weapon::Describe(f);
        f.add("allowedMineCount", &WeaponMine::allowedMineCount);
    }

    int AllowedMineCount() const { return allowedMineCount; }
    void SetAllowedMineCount(int v) { allowedMineCount = v; }

    void Attack() override {}
    Routine GenerateProjectileCoroutine(bool isLocal) override;
    void OnProjectileExplode(Vec3 positionOfExplosion) override;
};

}  // namespace quillet
