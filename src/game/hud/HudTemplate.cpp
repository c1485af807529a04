/*
 * Builds HUD objects from a JSON description, which is read on the first Build and reused for
 * later copies. A failure to read or instantiate is remembered, so further calls return null at
 * once until setName clears both the description and the failure.
 */
#include "game/hud/HudTemplate.h"

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widget.h"

namespace quillet {

void HudTemplate::setName(std::string name) {
    name_ = std::move(name);
    desc_.reset();
    failed_ = false;
}

GameObject* HudTemplate::Build(Machine& machine, Transform* parent) {
    if (failed_) return nullptr;
    std::string source = "ui/" + name_ + ".json";
    if (!desc_) {
        std::string error;
        desc_ = machine.content().ReadJson(source, error);
        if (!desc_ || !desc_->is_object()) {
            machine.log().Errorf("HudTemplate.Build: {}", error.empty() ? source : error);
            // Also drops a document that parsed but is not an object, so `desc_` never keeps an
            // unusable description.
            desc_.reset();
            failed_ = true;
            return nullptr;
        }
    }
    // The copy goes into its parent's scene; without a parent a null scene is passed on.
    Scene* scene = parent ? parent->gameObject().scene() : nullptr;
    GameObject* built = machine.content().InstantiateDescription(*desc_, source, parent, scene);
    if (!built) failed_ = true;  // the loader has logged why; do not retry every frame
    return built;
}

std::vector<GameObject*> HudTemplate::BuildRankedRows(Machine& machine, GameObject* list, int count,
                                                      float spacing) {
    std::vector<GameObject*> rows;
    for (int i = 0; list && i < count; ++i) {
        GameObject* row = Build(machine, &list->transform());
        // A failed build would fail again for each later row, so the list ends here and may be
        // shorter than `count`.
        if (!row) break;
        row->setName("Row " + std::to_string(i + 1));
        // Row 1 sits at 0 and the rest follow by `spacing`: with -40, row 3 is at -80.
        if (auto* w = row->GetComponent<ui::Widget>()) w->position.y = spacing * i;
        if (auto* rank = ui::UiSystem::Find<ui::Text>(*row, "Rank"))
            rank->text = std::to_string(i + 1);
        // Rows are handed back hidden; the caller activates those it fills.
        row->SetActive(false);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace quillet
