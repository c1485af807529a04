/*
 * Reads the selected hero from the backend account and packs its skin name and stat bonuses into
 * maps for the networked character.
 */
#include "game/flow/PlayerInfoManager.h"

#include <fmt/format.h>

#include "engine/Machine.h"
#include "game/backend/ServerNetworkManager.h"

namespace quillet {

PlayerInfoManager* PlayerInfoManager::Instance(Machine& machine) {
    return machine.Instance<PlayerInfoManager>();
}

// Pads to at least three digits: skin 7 gives "skin_007_01", skin 1000 gives "skin_1000_01".
std::string PlayerInfoManager::SkinName(int skinId) {
    return skinId == 0 ? std::string() : fmt::format("skin_{:03d}_01", skinId);
}

std::map<std::string, std::string> PlayerInfoManager::GetNetworkCharacterSkin() const {
    auto* account = ServerNetworkManager::Instance(machine());
    const HeroModel* hero = account ? account->Account().SelectedHero() : nullptr;
    // The key is present even without an account or a selected hero; its text is then empty.
    return {{"skinName", hero ? SkinName(hero->skinID) : std::string()}};
}

std::map<std::string, int> PlayerInfoManager::GetNetworkCharacterStat() const {
    auto* account = ServerNetworkManager::Instance(machine());
    const HeroModel* hero = account ? account->Account().SelectedHero() : nullptr;
    // No account or hero gives an empty map, not zeroed entries.
    return hero ? hero->bonusList : std::map<std::string, int>{};
}

}  // namespace quillet
