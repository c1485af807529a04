/*
 * Switches between the lobby and match scenes and adds a map scene on top of the match one.
 * Whole-scene loads do nothing when their target is already active, except a forced lobby restart.
 * LoadInGame has to take effect before LoadMapForQuillet, which returns silently unless the match
 * scene is the active one.
 */
#include "game/flow/SceneChangeManager.h"

#include <fmt/format.h>

#include "engine/Machine.h"

namespace quillet {

SceneChangeManager* SceneChangeManager::Instance(Machine& machine) {
    return machine.Instance<SceneChangeManager>();
}

std::string SceneChangeManager::MapSceneName(int mapID) {
    // Two digits is a minimum width: 3 gives "Map_Tolp_03", 100 gives "Map_Tolp_100".
    return fmt::format("Map_Tolp_{:02d}", mapID);
}

void SceneChangeManager::LoadOutGame(bool forceRestart) {
    SceneManager& scenes = machine().scenes();
    if (scenes.activeSceneName() == kOutgame && !forceRestart) return;
    ++numberOfSceneChanges;
    // Taken before LoadScene, while the outgoing scene is still the active one.
    previousSceneName = scenes.activeSceneName();
    scenes.LoadScene(kOutgame, LoadSceneMode::Single);
}

void SceneChangeManager::LoadInGame() {
    SceneManager& scenes = machine().scenes();
    if (scenes.activeSceneName() == kIngame) return;
    ++numberOfSceneChanges;
    previousSceneName = scenes.activeSceneName();
    scenes.LoadScene(kIngame, LoadSceneMode::Single);
}

void SceneChangeManager::LoadMapForQuillet(int mapID) {
    SceneManager& scenes = machine().scenes();
    if (scenes.activeSceneName() != kIngame) return;
    // Additive, so the match shell stays loaded; the change count and previous name are left
    // alone.
    scenes.LoadScene(MapSceneName(mapID), LoadSceneMode::Additive);
}

}  // namespace quillet
