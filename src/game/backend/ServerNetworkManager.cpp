#include "game/backend/ServerNetworkManager.h"

#include "engine/Machine.h"
#include "engine/TextFormat.h"

namespace quillet {

ServerNetworkManager* ServerNetworkManager::Instance(Machine& machine) {
    return machine.Instance<ServerNetworkManager>();
}

std::string ServerNetworkManager::NickNameWithoutTail() const {
    size_t units = Utf16Length(nickName);
    if (units <= 5) return {};
    return Utf16Prefix(nickName, units - 5);
}

const HeroModel* ServerNetworkManager::SelectedHero() const {
    if (selectedHeroID < 0 || static_cast<size_t>(selectedHeroID) >= heroList.size())
        return nullptr;
    return &heroList[static_cast<size_t>(selectedHeroID)];
}

void ServerNetworkManager::SetSelectedHero(const std::string& heroId) {
    for (size_t i = 0; i < heroList.size(); ++i)
        if (heroList[i].heroID == heroId && heroList[i].isPossessed) {
            selectedHeroID = static_cast<int>(i);
            return;
        }
}

void ServerNetworkManager::GameStart() {
    // Placeholder until the backend client lands: the report is counted, not sent.
    ++gameStartReports_;
    machine().log().Info("ServerNetworkManager.GameStart");
}

}  // namespace quillet
