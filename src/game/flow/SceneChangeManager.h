#pragma once

#include <string>

#include "engine/Component.h"

namespace quillet {

/// The only code that loads scenes: the lobby "Outgame", the match shell "Ingame" and the map
/// scenes "Map_Tolp_NN" added into it. Counts whole-scene changes.
class SceneChangeManager : public Component {
public:
    static constexpr const char* kOutgame = "Outgame";
    static constexpr const char* kIngame = "Ingame";

    std::string previousSceneName;
    int numberOfSceneChanges = 0;

    static SceneChangeManager* Instance(Machine& machine);
    const std::string& PreviousSceneName() const { return previousSceneName; }
    int NumberOfSceneChanges() const { return numberOfSceneChanges; }

    void LoadOutGame(bool forceRestart);
    void LoadInGame();
    void LoadMapForQuillet(int mapID);
    /// "Map_Tolp_" and the number in two digits.
    static std::string MapSceneName(int mapID);
};

}  // namespace quillet
