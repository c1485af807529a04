/*
 * Binds the names of the in-match screens, their list items and the team guide line to the C++
 * types that implement them, by one registration per type in the registry the caller passes in.
 * Nothing is created here.
 */
#include "game/hud/HudComponents.h"

#include "engine/ComponentRegistry.h"
#include "game/hud/FollowingHUDTeamGuideLine.h"
#include "game/hud/ListItemScore.h"
#include "game/hud/ListItemScoreIO.h"
#include "game/hud/ListItemScoreRumble.h"
#include "game/hud/UIViewBeadScoreHUD.h"
#include "game/hud/UIViewConnectionStatus.h"
#include "game/hud/UIViewEmoticonHUD.h"
#include "game/hud/UIViewFadeHUD.h"
#include "game/hud/UIViewFeedHUD.h"
#include "game/hud/UIViewFixedHUD.h"
#include "game/hud/UIViewFloatingHUD.h"
#include "game/hud/UIViewLoading.h"
#include "game/hud/UIViewPauseMenu.h"
#include "game/hud/UIViewScoreboard.h"
#include "game/hud/UIViewScoreboardIO.h"
#include "game/hud/UIViewScoreboardRumble.h"
#include "game/hud/UIViewSkillSetHUD.h"
#include "game/hud/UIViewWinLose.h"

namespace quillet {

// Each call pairs a type, fixed at compile time, with a plain string the compiler cannot check
// against it. Renaming a class therefore leaves its registered name as it was, and changing a
// string changes the name content has to use. A new component needs both its header above, so that
// the type is known here, and a line of its own below.
void RegisterHudComponents(ComponentRegistry& r) {
    r.Register<UIViewFixedHUD>("UIViewFixedHUD");
    r.Register<UIViewSkillSetHUD>("UIViewSkillSetHUD");
    r.Register<UIViewFeedHUD>("UIViewFeedHUD");
    r.Register<UIViewFloatingHUD>("UIViewFloatingHUD");
    r.Register<UIViewScoreboard>("UIViewScoreboard");
    r.Register<UIViewScoreboardRumble>("UIViewScoreboardRumble");
    r.Register<UIViewScoreboardIO>("UIViewScoreboardIO");
    r.Register<FollowingHUDTeamGuideLine>("FollowingHUDTeamGuideLine");
    r.Register<ListItemScore>("ListItemScore");
    r.Register<ListItemScoreRumble>("ListItemScoreRumble");
    r.Register<ListItemScoreIO>("ListItemScoreIO");
    // This type has no header of its own name in the list above; its declaration arrives through
    // one of the other includes.
    r.Register<ListItemBeadCount>("ListItemBeadCount");
    r.Register<UIViewBeadScoreHUD>("UIViewBeadScoreHUD");
    r.Register<UIViewEmoticonHUD>("UIViewEmoticonHUD");
    r.Register<UIViewFadeHUD>("UIViewFadeHUD");
    r.Register<UIViewPauseMenu>("UIViewPauseMenu");
    r.Register<UIViewWinLose>("UIViewWinLose");
    r.Register<UIViewLoading>("UIViewLoading");
    r.Register<UIViewConnectionStatus>("UIViewConnectionStatus");
}

}  // namespace quillet
