/*
 * Connects the popup's buttons to handlers that find another popup through UIManager and open it,
 * doing nothing when that popup is not found. Ranked play and room creation share
 * UIPopupModeSelect and differ only in the flag passed to OpenWithValues: false for ranked, true
 * for a room.
 */
#include "game/outgame/popups/UIPopupStart.h"

#include "engine/Machine.h"
#include "engine/ui/Text.h"
#include "game/outgame/popups/UIPopupFriendJoin.h"
#include "game/outgame/popups/UIPopupModeSelect.h"
#include "game/ui/UIManager.h"

namespace quillet {

void UIPopupStart::Wire() {
    OnButton("Panel/Ranked/Play", &UIPopupStart::OnRankedButton);
    OnButton("Panel/Friends/Create", &UIPopupStart::OnCreateRoomButton);
    OnButton("Panel/Friends/Join", &UIPopupStart::OnJoinFriendButton);
    OnButton("Panel/Close", &UIPopupStart::Close);
}

void UIPopupStart::Open() {
    UIPopup::Open();
    // The labels get keys rather than finished text, and a label that is not found is skipped.
    if (auto* t = Find<ui::Text>(rankDescText)) t->SetLocalisationKey("UI.Start.Ranked");
    if (auto* t = Find<ui::Text>(friendDescText)) t->SetLocalisationKey("UI.Start.Friends");
}

void UIPopupStart::OnRankedButton() {
    if (auto* mode = UIManager::FindPopup<UIPopupModeSelect>(machine()))
        mode->OpenWithValues(false);
}

void UIPopupStart::OnCreateRoomButton() {
    if (auto* mode = UIManager::FindPopup<UIPopupModeSelect>(machine())) mode->OpenWithValues(true);
}

void UIPopupStart::OnJoinFriendButton() {
    if (auto* join = UIManager::FindPopup<UIPopupFriendJoin>(machine())) join->Open();
}

}  // namespace quillet
