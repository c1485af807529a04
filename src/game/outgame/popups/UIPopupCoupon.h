#pragma once

#include "game/ui/UIPopup.h"

namespace quillet {

/// Redeems a coupon code: codes of 11 characters or fewer are refused at once, others go to the
/// backend under the busy overlay; a redeemed code refreshes the inventory and thanks the player.
class UIPopupCoupon : public UIPopup {
public:
    static constexpr int kShortestCode = 12;
    std::string textField = "Panel/Field";

    static void Describe(Fields<UIPopupCoupon>& f) { DescribePopup(f); }

    void OnAcceptButton();

protected:
    void Wire() override;
};

/// The first start's question: sign in with the games service, or play as a guest. Either
/// choice is stored and the lobby starts again with it.
class UIPopupSelectAuthMethod : public UIPopup {
public:
    std::string socialLoginButtonGoogle = "Panel/Google";
    std::string socialLoginButtoniOS = "Panel/Apple";
    std::string guestLoginButton = "Panel/Guest";

    static void Describe(Fields<UIPopupSelectAuthMethod>& f) { DescribePopup(f); }

    void Start() override;
    void OnPlatformDefaultSocialButton();
    void OnGuestButton();

protected:
    void Wire() override;

private:
    void Choose(int loginMode);
};

}  // namespace quillet
