#pragma once

#include <string>
#include <vector>

#include "CharacterWorld.h"
#include "engine/Component.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class BeadZone;
class CharacterBeadBasket;

/// Records the items a character is given, as the inventory receives them.
class ItemRecorder : public NetworkBehaviourWithCalls<ItemRecorder> {
public:
    std::vector<std::string> items;
    static void Calls(RemoteCalls<ItemRecorder>& c) {
        c.on("RPCAddAmmo", &ItemRecorder::RPCAddAmmo);
    }
    void RPCAddAmmo(std::string item) { items.push_back(std::move(item)); }
};

/// The characters' world in the io mode, with the io components registered, a spawner holding
/// the skill pool, the headless skill-set offer and a patch of "Ground" around the origin.
struct IoWorld {
    explicit IoWorld(int machines = 1, GameplayModeType mode = GameplayModeType::F4A_IO,
                     std::vector<std::string> skills = {"First", "A", "B", "C", "D", "E"});

    CharacterWorld w;

    Machine& machine(int i) { return w.machine(i); }
    /// A zone at the position (high above the ground), configured by `setup` before it starts.
    BeadZone& Zone(int i, const Vec3& at, const std::function<void(BeadZone&)>& setup = {});
    /// A character with an item recorder on every machine's copy.
    CharacterState* Spawn(int i, int characterId, const Vec3& at = {0, 0, 0});
    CharacterBeadBasket& Basket(CharacterState* c);
    /// Beads of a template in use on a machine.
    int BeadsInUse(int i, const std::string& templateName);
};

}  // namespace quillet
