/*
 * Puts a skin on a model. ApplySkin loads the whole skin before touching the model, so a failed
 * load only logs a warning and leaves the looks as they were; after that it sets the body and
 * swaps the parts under both nodes. Parts are tracked only by the suffix in their names, which
 * ReplaceParts adds on creation and searches for the next time.
 */
#include "game/character/SkinApplier.h"

#include "engine/Machine.h"
#include "engine/render/MeshRenderer.h"
#include "game/character/Skin.h"

namespace quillet {

void SkinApplier::Start() {
    if (applySkinOnStart) ApplySkin(skinName);
}

void SkinApplier::ApplySkin(const std::string& name) {
    if (name.empty()) return;
    skinName = name;
    std::string error;
    std::optional<Skin> skin = Skin::Load(gameObject(), name, error);
    if (!skin) {
        machine().log().Warningf("SkinApplier.ApplySkin: {}", error);
        return;
    }
    ApplyBody(*skin);
    ReplaceParts(headNode.get(), skin->headParts);
    ReplaceParts(backNode.get(), skin->backParts);
}

void SkinApplier::ApplyBody(const Skin& skin) {
    MeshRenderer* body = gameObject().GetComponentInChildren<MeshRenderer>(true);
    if (!body) return;
    // A field the skin leaves out keeps what the renderer has now, including a value set by an
    // earlier skin.
    if (skin.mesh) body->mesh = *skin.mesh;
    if (skin.material) body->color = *skin.material;
}

void SkinApplier::ReplaceParts(Transform* node, const std::vector<std::string>& parts) {
    if (!node) return;
    // Collected first, because unparenting changes the child list being walked. An empty `parts`
    // still clears the old ones.
    std::vector<GameObject*> old;
    for (Transform* child : node->children())
        if (child->gameObject().name().find(kPartSuffix) != std::string::npos)
            old.push_back(&child->gameObject());
    for (GameObject* o : old) {
        // Off the node at once, so a second skin in the same frame sees only its own parts.
        o->transform().SetParent(nullptr, false);
        o->SetActive(false);
        machine().Destroy(*o);
    }
    for (const std::string& part : parts) {
        GameObject* o = machine().Instantiate(part, vec3::zero, kIdentity, node);
        if (!o) continue;  // logged by the loader
        Transform& t = o->transform();
        t.SetParent(node, false);
        t.setLocalPosition(vec3::zero);
        t.setLocalRotation(kIdentity);
        t.setLocalScale(vec3::one);
        // A part named hat becomes hat_parts, which the search above then matches.
        o->setName(o->name() + kPartSuffix);
    }
}

}  // namespace quillet
