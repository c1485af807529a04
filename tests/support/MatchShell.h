#pragma once

#include <string>
#include <vector>

#include "engine/EngineComponents.h"
#include "engine/Machine.h"
#include "game/character/CharacterComponents.h"
#include "game/flow/OptionManager.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/hud/FloatingHud.h"
#include "game/hud/FollowingHUDTeamGuideLine.h"
#include "game/hud/KillFeed.h"
#include "game/match/CharacterTeam.h"
#include "game/match/PickNickNameManager.h"
#include "game/match/TeamController.h"
#include "game/match/TimeController.h"
#include "services/room/NetworkView.h"
#include "services/room/RoomComponents.h"

namespace quillet::test {

/// What a character needs around it without the real scenes, for the game's suites: the component
/// types registered, the (inactive) rules with the clock in `timer` and the network manager in
/// `mode`, the team controller on its scene view, the headless kill feed and floating HUD, and a
/// bot name pool. Test suites link quillet_game for it.
inline void AddMatchShell(Machine& m, GameplayModeType mode, std::vector<std::string> botNames,
                          TimerModeType timer = TimerModeType::NONE) {
    ComponentRegistry& r = m.content().registry();
    RegisterEngineComponents(r);
    RegisterRoomComponents(r);
    RegisterCharacterComponents(r);
    r.Register<CharacterTeam>("CharacterTeam");
    r.Register<FollowingHUDTeamGuideLine>("FollowingHUDTeamGuideLine");

    GameObject& rules = m.CreateObject("Rules");
    rules.SetActive(false);
    rules.AddComponent<TimeController>().timerMode = timer;
    rules.AddComponent<RealtimeNetworkManager>().gameplayMode = mode;
    rules.AddComponent<OptionManager>();

    GameObject& match = m.CreateObject("Match");
    auto& view = match.AddComponent<NetworkView>();
    view.viewId = 1;
    view.isSceneObject = true;
    match.AddComponent<TeamController>();
    match.AddComponent<KillFeed>();
    match.AddComponent<FloatingHud>();
    match.AddComponent<PickNickNameManager>().nickNameList = std::move(botNames);
}

}  // namespace quillet::test
