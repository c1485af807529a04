/*
 * Binds the lobby popups and some of their list rows to the string names they are registered
 * under. The rows belong here as well as the popups, because popups build their cards and rows
 * from named trees and then fetch the row component from the result.
 */
#include "game/outgame/popups/LobbyPopupComponents.h"

#include "engine/ComponentRegistry.h"
#include "game/outgame/popups/ListItemBox.h"
#include "game/outgame/popups/ListItemHero.h"
#include "game/outgame/popups/ListItemRank.h"
#include "game/outgame/popups/UIPopupBoxOpen.h"
#include "game/outgame/popups/UIPopupCoupon.h"
#include "game/outgame/popups/UIPopupFriendJoin.h"
#include "game/outgame/popups/UIPopupGameReward.h"
#include "game/outgame/popups/UIPopupInventory.h"
#include "game/outgame/popups/UIPopupLeaderBoard.h"
#include "game/outgame/popups/UIPopupLevelup.h"
#include "game/outgame/popups/UIPopupModeSelect.h"
#include "game/outgame/popups/UIPopupNews.h"
#include "game/outgame/popups/UIPopupNickname.h"
#include "game/outgame/popups/UIPopupOption.h"
#include "game/outgame/popups/UIPopupResult.h"
#include "game/outgame/popups/UIPopupShop.h"
#include "game/outgame/popups/UIPopupStart.h"
#include "game/outgame/popups/UIPopupWeeklyReward.h"

namespace quillet {

// A new popup needs its header included above and a line here. The string is separate from the
// type, so renaming a class does not change the name it is registered under.
void RegisterLobbyPopupComponents(ComponentRegistry& r) {
    r.Register<UIPopupStart>("UIPopupStart");
    r.Register<UIPopupModeSelect>("UIPopupModeSelect");
    r.Register<UIPopupFriendJoin>("UIPopupFriendJoin");
    r.Register<UIPopupNickname>("UIPopupNickname");
    r.Register<UIPopupOption>("UIPopupOption");
    r.Register<UIPopupGameReward>("UIPopupGameReward");
    r.Register<UIPopupLevelup>("UIPopupLevelup");
    r.Register<UIPopupResult>("UIPopupResult");
    r.Register<UIPopupWeeklyReward>("UIPopupWeeklyReward");
    r.Register<UIPopupRewardInfo>("UIPopupRewardInfo");
    r.Register<UIPopupLeaderBoard>("UIPopupLeaderBoard");
    r.Register<ListItemRank>("ListItemRank");
    r.Register<UIPopupCoupon>("UIPopupCoupon");
    r.Register<UIPopupNews>("UIPopupNews");
    // This class is declared in UIPopupCoupon.h, next to the coupon popup, so it has no include of
    // its own name.
    r.Register<UIPopupSelectAuthMethod>("UIPopupSelectAuthMethod");
    r.Register<UIPopupInventory>("UIPopupInventory");
    r.Register<ListItemHero>("ListItemHero");
    r.Register<UIPopupShop>("UIPopupShop");
    r.Register<ListItemBox>("ListItemBox");
    r.Register<UIPopupBoxOpen>("UIPopupBoxOpen");
}

}  // namespace quillet
