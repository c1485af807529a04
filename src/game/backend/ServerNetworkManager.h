#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Fields.h"
#include "game/backend/HeroModel.h"

namespace quillet {

/// The game's client of the backend: everything the lobby knows about the account. Lives on the
/// persistent managers object. (This holds the account fields the match reads; the sign-in chain,
/// economy and reports are built on it by the backend client.)
class ServerNetworkManager : public Component {
public:
    int testingCloudScriptRevision = -1;
    std::string AuthKey;
    std::string playerId;
    /// The display name: the chosen name followed by "#" and four digits.
    std::string nickName;
    int box = 0;
    int coin = 0;
    int adTicket = 0;
    int selectedHeroID = 0;
    std::vector<HeroModel> heroList;
    std::vector<BoxBundleModel> boxBundleList;
    int level = 0;
    int exp = 0;
    int bestScore = 0;
    int elo = 1500;
    int eloVersion = 0;
    int MaxLevel = 30;

    static void Describe(Fields<ServerNetworkManager>& f) {
        f.add("MaxLevel", &ServerNetworkManager::MaxLevel)
            .add("testingCloudScriptRevision", &ServerNetworkManager::testingCloudScriptRevision);
    }

    static ServerNetworkManager* Instance(Machine& machine);

    const std::string& NickName() const { return nickName; }
    /// The display name without its five-character tail; empty for five characters or fewer.
    std::string NickNameWithoutTail() const;
    int Level() const { return level; }
    int Elo() const { return elo; }
    /// The selected hero; none for an empty list or an index out of range.
    const HeroModel* SelectedHero() const;
    /// Selects an owned hero of the list; anything else is ignored.
    void SetSelectedHero(const std::string& heroId);
    /// Reports to the backend that a game has started ("gameStart"), without callbacks.
    void GameStart();
    int gameStartReports() const { return gameStartReports_; }

private:
    int gameStartReports_ = 0;
};

}  // namespace quillet
