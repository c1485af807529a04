/*
 * Plants a mine as a room object from the shooter's machine, then turns that mine's death into a
 * blast through this weapon's own explosion method.
 */
#include "game/combat/WeaponMine.h"

#include "engine/Machine.h"
#include "game/character/CharacterState.h"
#include "game/combat/Mine.h"
#include "game/match/CharacterTeam.h"
#include "services/room/RoomService.h"

namespace quillet {

Routine WeaponMine::GenerateProjectileCoroutine(bool isLocal) {
    RoomService* room = machine().services().Get<RoomService>();
    if (isLocal && room && room->inRoom()) {
        int shooterId = ownerState ? ownerState->characterID : 0;
        int team = static_cast<int>(ownerTeam ? ownerTeam->Team() : CharacterTeamType::NONE);
        std::vector<room::Value> data{room::Value(static_cast<int32_t>(shooterId)),
                                      room::Value(static_cast<int32_t>(team))};
        GameObject* mine = room->Instantiate(kMineTemplate, transform().position(),
                                             transform().rotation(), 0, std::move(data));
        // Instantiate or GetComponent can yield null; then no event is bound and no count is
        // checked.
        if (auto* m = mine ? mine->GetComponent<Mine>() : nullptr) {
            m->life = 0.0f;
            // The handler resolves the weapon when the mine dies, so a Ref that yields null by
            // then means no blast.
            Ref<Weapon> self(this);
            m->DieEvent = [self](const Vec3& at) {
                if (Weapon* w = self.get()) w->OnProjectileExplode(at);
            };
            m->CheckCount(shooterId, allowedMineCount);
        }
    }
    // Reached on both paths, so the routine still yields one frame when nothing was planted.
    co_await NextFrame();
}

void WeaponMine::OnProjectileExplode(Vec3 positionOfExplosion) {
    ExplodeAt(positionOfExplosion, AttackMethod::MINE);
}

}  // namespace quillet
