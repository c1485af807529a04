#include "game/flow/RealtimeNetworkManager.h"

#include "engine/Machine.h"
#include "game/match/PlayerPropertyKeys.h"

namespace quillet {

RealtimeNetworkManager* RealtimeNetworkManager::Instance(Machine& machine) {
    return machine.Instance<RealtimeNetworkManager>();
}

int RealtimeNetworkManager::LevelToTier(int level) const {
    if (level < tier2Level) return 1;
    if (level >= tier3Level) return 3;
    return 2;
}

void RealtimeNetworkManager::CloseRoom() {
    RoomService* r = room();
    if (!r || !r->inRoom() || !r->isMasterClient() || isPrivateRoom()) return;
    machine().log().Info("RealtimeNetworkManager.CloseRoom");
    r->setRoomOpen(false);
}

void RealtimeNetworkManager::LooseRoomFilter() {
    RoomService* r = room();
    if (!r || !r->inRoom() || !r->isMasterClient() || isPrivateRoom()) return;
    if (!r->roomProperties().Contains(RoomPropertyKeys::tier)) return;
    machine().log().Info("RealtimeNetworkManager.LooseRoomFilter");
    room::PropertyTable update;
    update.Set(RoomPropertyKeys::tier, room::Value(int32_t{2}));
    r->SetRoomProperties(update);
}

}  // namespace quillet
