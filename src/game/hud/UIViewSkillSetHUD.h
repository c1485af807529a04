#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"

namespace quillet {

/// The io mode's level-up choice on the fixed HUD: while the hero's skill offer holds skills, one
/// button per skill (its name on the colour of its kind); pressing one takes that skill, which
/// may bring the next pending offer at once, and shows the skill's description for
/// `descriptionTime` seconds.
class UIViewSkillSetHUD : public Component {
public:
    /// The panel in the fixed HUD's canvas, with buttons "Skill 1".."Skill 3" and the description.
    std::string panelPath = "Fixed HUD Canvas/Skill Set";
    std::string descriptionPath = "Fixed HUD Canvas/Skill Description";
    /// Button colours of "Sta...", "PDW..." and "Eff..." skills.
    std::vector<Color> colors{
        {0.85f, 0.45f, 0.2f, 1.0f}, {0.75f, 0.25f, 0.3f, 1.0f}, {0.25f, 0.55f, 0.85f, 1.0f}};
    /// Each skill's picture (an Image sprite), by skill code.
    std::map<std::string, std::string> skillIconDic;
    /// The picture of a skill without its own: by kind ("Sta...", "PDW...", "Eff...").
    std::vector<std::string> iconSprites{"shield", "burst", "star"};
    float descriptionTime = 4.0f;

    static void Describe(Fields<UIViewSkillSetHUD>& f);

    /// Takes the skill of button `index` (0..2); false when none is on offer there.
    bool Choose(int index);
    /// "Name : description" of a skill, from the localisation table (the code when it has none).
    std::string DescriptionOf(const std::string& skillCode);
    std::string NameOf(const std::string& skillCode);
    /// The sprite on a skill's button.
    std::string IconOf(const std::string& skillCode) const;

    void Start() override;
    void LateUpdate() override;

private:
    void ShowOffer(const std::vector<std::string>& offer);

    Ref<GameObject> panel_;
    Ref<GameObject> description_;
    std::vector<std::string> shown_;
    double descriptionLeft_ = 0;
};

}  // namespace quillet
