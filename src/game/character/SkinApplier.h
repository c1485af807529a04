#pragma once

#include <string>

#include "engine/Fields.h"
#include "engine/GameObject.h"

namespace quillet {

struct Skin;

/// Dresses a model with a skin resource: body mesh and material on its first mesh renderer,
/// parts at the head and back nodes. Also used by model previews outside the match.
class SkinApplier : public Component {
public:
    /// Part objects are recognised (and named) by this suffix.
    static constexpr const char* kPartSuffix = "_parts";

    bool applySkinOnStart = false;
    /// The skin applied last, or the one to apply at start.
    std::string skinName;
    Ref<Transform> headNode;
    Ref<Transform> backNode;

    static void Describe(Fields<SkinApplier>& f) {
        f.add("applySkinOnStart", &SkinApplier::applySkinOnStart)
            .add("skinName", &SkinApplier::skinName)
            .add("headNode", &SkinApplier::headNode)
            .add("backNode", &SkinApplier::backNode);
    }

    /// Empty: nothing. A second skin replaces the first's parts.
    void ApplySkin(const std::string& skinName);

    void Start() override;

private:
    void ApplyBody(const Skin& skin);
    void ReplaceParts(Transform* node, const std::vector<std::string>& parts);
};

}  // namespace quillet
