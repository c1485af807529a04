#pragma once

#include <string>

#include "engine/Machine.h"
#include "engine/ui/UiSystem.h"
#include "game/outgame/popups/UIPopupCoupon.h"
#include "game/ui/UIManager.h"

namespace quillet::test {

/// The first start's question, as a player meets it: the sign-in method popup over the black
/// lobby, and its buttons by name.
inline constexpr const char* kSignInPopup = "Popup Canvas Over Fade/Sign In Popup";
inline const std::string kSignInAsGuest = std::string(kSignInPopup) + "/Panel/Guest";
inline const std::string kSignInWithPlatform = std::string(kSignInPopup) + "/Panel/Google";

/// The sign-in method popup is open and has finished opening (a finger could press it).
inline bool SignInQuestionAsked(Machine& m) {
    auto* popup = UIManager::FindPopup<UIPopupSelectAuthMethod>(m);
    return popup && popup->isSettled();
}

/// Presses one of its buttons; false when the button is not there to press.
inline bool AnswerSignInQuestion(Machine& m, const std::string& button) {
    return SignInQuestionAsked(m) && ui::UiSystem::Press(m, button);
}

}  // namespace quillet::test
