#pragma once

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class SkinApplier;

/// Dresses the character with the skin named in its creation data, and shows or hides every
/// renderer of the character.
class CharacterSkin : public NetworkBehaviour {
public:
    Ref<SkinApplier> skinApplier;

    static void Describe(Fields<CharacterSkin>& f);

    void ShowRenderers();
    void HideRenderers();

    void OnNetworkInstantiate(const InstantiateInfo& info) override;

private:
    void SetRenderersEnabled(bool on);
};

}  // namespace quillet
