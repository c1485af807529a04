/*
 * Fills a component registry with the game's types, pairing each class with the name it is
 * registered under. Larger areas bring their own registration functions, which are called from
 * here, while the remaining classes are listed directly. All of it goes into the one registry
 * passed in, so a single call covers the whole game.
 */
#include "game/GameComponents.h"

#include "engine/ComponentRegistry.h"
#include "game/ai/AiComponents.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/backend/SocialPlatformManager.h"
#include "game/character/CharacterComponents.h"
#include "game/flow/ConnectRealtimeNetworkOnStart.h"
#include "game/flow/ManagerLoader.h"
#include "game/flow/OptionManager.h"
#include "game/flow/PlayerInfoManager.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/flow/SceneChangeManager.h"
#include "game/hud/FloatingHud.h"
#include "game/hud/HudComponents.h"
#include "game/hud/KillFeed.h"
#include "game/hud/ScreenFade.h"
#include "game/io/IoComponents.h"
#include "game/mapobjects/MapObjectComponents.h"
#include "game/match/CharacterTeam.h"
#include "game/match/PickNickNameManager.h"
#include "game/match/ScoreBoardController.h"
#include "game/match/SpawnController.h"
#include "game/match/SpawnPoint.h"
#include "game/match/TeamController.h"
#include "game/match/TimeController.h"
#include "game/outgame/HeadlessOutgameUi.h"
#include "game/outgame/OutgameController.h"
#include "game/outgame/OutgameScreenUi.h"
#include "game/outgame/MatchRequestPlayer.h"
#include "game/outgame/UIViewOutgameMain.h"
#include "game/outgame/popups/LobbyPopupComponents.h"
#include "game/presentation/BGMSetting.h"
#include "game/presentation/DragObjectToRotate.h"
#include "game/presentation/FollowTargetForAudioListener.h"
#include "game/presentation/FollowTargetForCamera.h"
#include "game/presentation/HeroPreview.h"
#include "game/presentation/ImageEffectOptions.h"
#include "game/presentation/InterstitialManager.h"
#include "game/presentation/InterstitialRewardedManager.h"
#include "game/presentation/PerformanceManager.h"
#include "game/presentation/PingFPS.h"
#include "game/presentation/SoundManager.h"
#include "game/presentation/StudioController.h"
#include "game/presentation/UIViewHouseAdvert.h"
#include "game/ui/UiComponents.h"
#include "services/room/RoomComponents.h"

namespace quillet {

void RegisterGameComponents(ComponentRegistry& r) {
    // These areas keep their type lists next to their own code; a new component of theirs belongs
    // in that function and not in this one.
    RegisterRoomComponents(r);
    RegisterCharacterComponents(r);
    RegisterIoComponents(r);
    RegisterMapObjectComponents(r);
    RegisterAiComponents(r);
    // Start-up and flow.
    r.Register<ConnectRealtimeNetworkOnStart>("ConnectRealtimeNetworkOnStart");
    // The name is a plain string that the compiler does not compare with the class, so a typo here
    // still builds. Renaming a class leaves its registered name as it was unless the string is
    // changed too.
    r.Register<ManagerLoader>("ManagerLoader");
    r.Register<OptionManager>("OptionManager");
    r.Register<PlayerInfoManager>("PlayerInfoManager");
    r.Register<RealtimeNetworkManager>("RealtimeNetworkManager");
    r.Register<SceneChangeManager>("SceneChangeManager");
    r.Register<ServerNetworkManager>("ServerNetworkManager");
    r.Register<SocialPlatformManager>("SocialPlatformManager");
    r.Register<MatchRequestPlayer>("MatchRequestPlayer");
    r.Register<OutgameController>("OutgameController");
    // The headless and the on-screen outgame UI are both registered, each under its own name, so
    // this function does not choose between them.
    r.Register<HeadlessOutgameUi>("HeadlessOutgameUi");
    r.Register<OutgameScreenUi>("OutgameScreenUi");
    r.Register<UIViewOutgameMain>("UIViewOutgameMain");
    // Match.
    r.Register<TimeController>("TimeController");
    r.Register<TeamController>("TeamController");
    r.Register<CharacterTeam>("CharacterTeam");
    r.Register<ScoreBoardController>("ScoreBoardController");
    r.Register<SpawnController>("SpawnController");
    r.Register<SpawnPoint>("SpawnPoint");
    r.Register<PickNickNameManager>("PickNickNameManager");
    // Headless views, replaced by the HUD.
    r.Register<KillFeed>("KillFeed");
    r.Register<FloatingHud>("FloatingHud");
    r.Register<ScreenFade>("ScreenFade");
    // Called after the three views above, so a name shared with them would be registered for the
    // second time here.
    RegisterHudComponents(r);
    RegisterUiComponents(r);
    RegisterLobbyPopupComponents(r);
    // Presentation.
    r.Register<FollowTargetForCamera>("FollowTargetForCamera");
    r.Register<DragObjectToRotate>("DragObjectToRotate");
    r.Register<HeroPreview>("HeroPreview");
    r.Register<FollowTargetForAudioListener>("FollowTargetForAudioListener");
    r.Register<ImageEffectOptions>("ImageEffectOptions");
    r.Register<SoundManager>("SoundManager");
    r.Register<BGMSetting>("BGMSetting");
    r.Register<PerformanceManager>("PerformanceManager");
    r.Register<PingFPS>("PingFPS");
    r.Register<StudioController>("StudioController");
    r.Register<UIViewHouseAdvert>("UIViewHouseAdvert");
    r.Register<InterstitialManager>("InterstitialManager");
    r.Register<InterstitialRewardedManager>("InterstitialRewardedManager");
}

}  // namespace quillet
