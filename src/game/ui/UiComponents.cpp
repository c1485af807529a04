/*
 * Enters the UI component classes into the given registry, each under a string equal to its class
 * name, so renaming a class leaves its registered string unchanged until edited here.
 */
#include "game/ui/UiComponents.h"

#include "engine/ComponentRegistry.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopup.h"
#include "game/ui/UIPopupAlert.h"
#include "game/ui/UITab.h"
#include "game/ui/UIViewBackdrop.h"
#include "game/ui/Whitecard.h"

namespace quillet {

void RegisterUiComponents(ComponentRegistry& r) {
    r.Register<UIManager>("UIManager");
    r.Register<UIPopup>("UIPopup");
    r.Register<UIPopupAlert>("UIPopupAlert");
    r.Register<Whitecard>("Whitecard");
    r.Register<UITab>("UITab");
    r.Register<UIViewBackdrop>("UIViewBackdrop");
}

}  // namespace quillet
