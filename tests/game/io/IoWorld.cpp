/*
 * Sets up a CharacterWorld for io-mode tests and adds helpers on top of it. The constructor equips
 * each machine with the io components, a spawner holding the skill pool, the offer and the ground,
 * then steps once. Zone and Spawn add to that running world, and BeadsInUse reads the result from
 * the machine's pools.
 */
#include "IoWorld.h"

#include "engine/Machine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/pool/PoolsManager.h"
#include "game/character/CharacterBeadBasket.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/io/BeadZone.h"
#include "game/io/IoComponents.h"
#include "game/io/SkillSetOffer.h"
#include "game/match/SpawnController.h"
#include "services/room/RoomService.h"

namespace quillet {

namespace {

CharacterWorld::Options WorldOptions(int machines, GameplayModeType mode) {
    CharacterWorld::Options o;
    o.machines = machines;
    o.mode = mode;
    return o;
}

}  // namespace

IoWorld::IoWorld(int machines, GameplayModeType mode, std::vector<std::string> skills)
    : w(WorldOptions(machines, mode)) {
    for (int i = 0; i < machines; ++i) {
        Machine& m = machine(i);
        RegisterIoComponents(m.content().registry());
        m.content().registry().Register<ItemRecorder>("ItemRecorder");
        GameObject& rules = m.CreateObject("Spawner");
        rules.AddComponent<SpawnController>().itemTypesForRandomItemBox = skills;
        m.CreateObject("Skill Set HUD").AddComponent<SkillSetOffer>();
        // Just above the characters' default floor, so rays down meet it first.
        GameObject& ground = m.CreateObject("Ground");
        ground.setLayer(m.content().layers().NameToLayer("Ground"));
        // The box is 1 high, so its top lies at -0.49 + 0.5 = 0.01; it reaches 20 units from the
        // origin along x and z.
        ground.transform().setPosition({0, -0.49f, 0});
        ground.AddComponent<BoxCollider>().size = {40, 1, 40};
    }
    w.Step();
}

BeadZone& IoWorld::Zone(int i, const Vec3& at, const std::function<void(BeadZone&)>& setup) {
    GameObject& o = machine(i).CreateObject("Zone");
    o.transform().setPosition(at);
    auto& zone = o.AddComponent<BeadZone>();
    // Runs before the next step, so the zone's first frame already sees these values. An empty
    // function is skipped.
    if (setup) setup(zone);
    return zone;
}

CharacterState* IoWorld::Spawn(int i, int characterId, const Vec3& at) {
    CharacterState* c = w.Spawn(i, characterId, at);
    // Gives the new character time to reach the other machines before CopyOn looks for it there.
    w.Step(3);
    for (int j = 0; j < w.world().size(); ++j) {
        // Machine i uses the pointer it just got. A machine without a copy is passed over and gets
        // no recorder.
        CharacterState* copy = j == i ? c : w.CopyOn(j, *c);
        if (!copy) continue;
        copy->gameObject().AddComponent<ItemRecorder>();
        // The recorder joins an object that is already in the room, so the call targets are
        // refreshed for RPCAddAmmo to reach it.
        w.room(j).RefreshTargets();
    }
    return c;
}

CharacterBeadBasket& IoWorld::Basket(CharacterState* c) {
    return *c->GetComponent<CharacterBeadBasket>();
}

int IoWorld::BeadsInUse(int i, const std::string& templateName) {
    // Several pools may share a template name, so their counts are added up; no match gives 0.
    int n = 0;
    for (auto& p : PoolsManager::Instance(machine(i)).pools)
        if (p->templateName == templateName) n += p->spawnedCount();
    return n;
}

}  // namespace quillet
