/*
 * Holds two separate popups: one redeems a coupon code, the other asks how to sign in. Redeeming
 * is a chain of two backend calls, first the coupon and then the inventory, with the busy overlay
 * up until the chain ends. The sign-in choice is saved and the lobby is then loaded again.
 */
#include "game/outgame/popups/UIPopupCoupon.h"

#include "engine/Machine.h"
#include "engine/TextFormat.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/flow/OptionManager.h"
#include "game/flow/SceneChangeManager.h"
#include "game/outgame/OutgameActions.h"
#include "game/ui/UIManager.h"

namespace quillet {

void UIPopupCoupon::Wire() {
    OnButton("Panel/Redeem", &UIPopupCoupon::OnAcceptButton);
    OnButton("Panel/Close", &UIPopupCoupon::Close);
}

void UIPopupCoupon::OnAcceptButton() {
    auto* field = Find<ui::InputField>(textField);
    auto* manager = UIManager::Instance(machine());
    auto* account = ServerNetworkManager::Instance(machine());
    // A missing field counts as an empty code, so it is refused by the length test below.
    std::string code = field ? field->text : std::string();
    // A length of 11 is refused and 12 goes on to the backend. Having no account gives the same
    // alert.
    if (static_cast<int>(Utf16Length(code)) < kShortestCode || !account) {
        if (manager) manager->ShowAlertLocalized("UI.Message.coupon_failed", {});
        return;
    }
    if (manager) manager->ShowBusy();
    Machine* m = &machine();
    // The callbacks run after this method has returned, so they hold a reference that can be
    // tested instead of using `this`.
    Ref<UIPopupCoupon> self(this);
    // Each way the chain can end calls this, including a failed inventory fetch, so the overlay
    // does not stay up. The manager is looked up again at that time.
    auto hide = [m] {
        if (auto* ui = UIManager::Instance(*m)) ui->HideBusy();
    };
    account->RedeemCoupon(
        code,
        [m, self, hide] {
            auto* me = ServerNetworkManager::Instance(*m);
            if (!me) return hide();
            // The inventory is fetched before the lobby is refreshed, so the refresh comes after
            // the account data has been requested anew and has arrived.
            me->GetInventory(
                [m, self, hide] {
                    hide();
                    OutgameActions::RefreshLobby(*m);
                    if (auto* ui = UIManager::Instance(*m))
                        ui->ShowAlertLocalized("UI.Message.thank_you", {});
                    // The refresh and the thanks above do not need the popup; only the lines from
                    // here on do.
                    if (!self) return;
                    if (auto* f = self->Find<ui::InputField>(self->textField)) f->SetText("");
                    self->Close();
                },
                hide);
        },
        [m, hide] {
            hide();
            if (auto* ui = UIManager::Instance(*m))
                ui->ShowAlertLocalized("UI.Message.coupon_failed", {});
        });
}

// Both social buttons lead to the same handler, so the stored login mode does not depend on which
// one is shown.
void UIPopupSelectAuthMethod::Wire() {
    OnButton(socialLoginButtonGoogle, &UIPopupSelectAuthMethod::OnPlatformDefaultSocialButton);
    OnButton(socialLoginButtoniOS, &UIPopupSelectAuthMethod::OnPlatformDefaultSocialButton);
    OnButton(guestLoginButton, &UIPopupSelectAuthMethod::OnGuestButton);
}

void UIPopupSelectAuthMethod::Start() {
    // The platform's own sign-in and the guest button; the iOS button stays hidden.
    if (GameObject* o = Child(socialLoginButtonGoogle)) o->SetActive(true);
    if (GameObject* o = Child(guestLoginButton)) o->SetActive(true);
    if (GameObject* o = Child(socialLoginButtoniOS)) o->SetActive(false);
    // The desktop's games service is a profile of this computer, named as such.
    if (machine().device().platform == Platform::Desktop)
        if (auto* label = Find<ui::Text>(socialLoginButtonGoogle + "/Label"))
            label->SetLocalisationKey("UI.SignIn.Desktop");
}

void UIPopupSelectAuthMethod::OnPlatformDefaultSocialButton() {
    Choose(static_cast<int>(OptionManager::LoginModeType::PLATFORM_DEFAULT));
}

void UIPopupSelectAuthMethod::OnGuestButton() {
    Choose(static_cast<int>(OptionManager::LoginModeType::GUEST));
}

// `loginMode` is a `LoginModeType` value passed as an int, since the header does not declare that
// enum. The mode is saved before the lobby loads, so that the new start can find it.
void UIPopupSelectAuthMethod::Choose(int loginMode) {
    if (auto* options = OptionManager::Instance(machine()))
        options->SaveLoginMode(static_cast<OptionManager::LoginModeType>(loginMode));
    if (auto* scenes = SceneChangeManager::Instance(machine())) scenes->LoadOutGame(true);
}

}  // namespace quillet
