/*
 * Applies the skin named in the creation data through skinApplier and switches the character's
 * mesh, line and trail renderers on or off together.
 */
#include "game/character/CharacterSkin.h"

#include "engine/Machine.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TrailRenderer.h"
#include "game/character/CharacterInstantiationData.h"
#include "game/character/SkinApplier.h"

namespace quillet {

void CharacterSkin::Describe(Fields<CharacterSkin>& f) {
    f.add("skinApplier", &CharacterSkin::skinApplier);
}

void CharacterSkin::OnNetworkInstantiate(const InstantiateInfo& info) {
    std::string skin = CharacterInstantiationData::From(info.data).SkinName();
    if (skinApplier) skinApplier->ApplySkin(skin);
}

void CharacterSkin::ShowRenderers() {
    SetRenderersEnabled(true);
}

void CharacterSkin::HideRenderers() {
    SetRenderersEnabled(false);
}

// Changes only the renderers' enabled flags; the game objects keep their active state, so hiding a
// character does not deactivate it. A further renderer type would need its own loop here.
void CharacterSkin::SetRenderersEnabled(bool on) {
    GameObject& o = gameObject();
    for (auto* r : o.GetComponentsInChildren<MeshRenderer>(true)) r->setEnabled(on);
    for (auto* r : o.GetComponentsInChildren<LineRenderer>(true)) r->setEnabled(on);
    for (auto* r : o.GetComponentsInChildren<TrailRenderer>(true)) r->setEnabled(on);
}

}  // namespace quillet
