#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/Fields.h"
#include "engine/Math.h"
#include "game/hud/FloatingHud.h"
#include "game/hud/HudTemplate.h"

namespace quillet {

namespace ui {
class Image;
class Text;
class Widget;
}  // namespace ui

class CharacterEmoticon;
class CharacterHealth;
class CharacterName;
class CharacterState;

/// The items over every character on screen: nickname, HP bar (with the mech's additional-HP bar)
/// and emoticon bubble. The characters add and remove them (still kept in `items`); after the
/// frame's game logic each item is placed at its character's screen point, in the own, ally or
/// enemy colour, and hidden while its character is off screen. While a character is down its
/// bars keep their last value (an empty one hides).
class UIViewFloatingHUD : public FloatingHud {
public:
    std::string canvasTemplate = "Floating Canvas";
    std::string nameTemplate = "Floating Name";
    std::string barsTemplate = "Floating Bars";
    std::string emoticonTemplate = "Floating Emoticon";
    /// World offset above the character's feet.
    Vec3 hudOffset{0.0f, 2.0f, 0.0f};
    /// Reference-pixel offsets of the items from that point (y down).
    Vec2 nameOffset{0.0f, -16.0f};
    Vec2 barsOffset{0.0f, 0.0f};
    Vec2 emoticonOffset{0.0f, -46.0f};
    Color myColor{1.0f, 0.85f, 0.2f, 1.0f};
    Color allyColor{0.35f, 0.75f, 1.0f, 1.0f};
    Color enemyColor{1.0f, 0.4f, 0.35f, 1.0f};
    /// How fast the additional-HP bar follows its value (fraction per second).
    float additionalBarSpeed = 10.0f;

    static void Describe(Fields<UIViewFloatingHUD>& f);

    void Add(Item item, GameObject& character) override;
    void Remove(Item item, GameObject& character) override;

    /// The widget object showing an item of a character, or null.
    GameObject* WidgetFor(Item item, const GameObject& character) const;

    void Awake() override;
    void OnEnable() override;
    /// Places every item; runs at the end of each frame, once the camera has followed its target.
    void PlaceItems();
    void OnDestroy() override;

private:
    struct View {
        Item item;
        Ref<GameObject> character;
        Ref<GameObject> widget;
        Ref<CharacterState> state;
        Ref<CharacterHealth> health;
        Ref<CharacterName> name;
        Ref<CharacterEmoticon> emoticon;
        // The parts the item writes, found once.
        Ref<ui::Widget> layout;
        Ref<ui::Text> label;
        Ref<ui::Image> hpFill, extraFill;
        Ref<GameObject> extra;
        std::array<Ref<GameObject>, 4> faces;
        float additionalShown = 0.0f;
        int shownEmoticon = -1;
    };
    enum class Relation { Mine, Ally, Enemy };

    bool Usable() const;
    Routine PlaceEveryFrame();
    HudTemplate& TemplateFor(Item item);
    Relation RelationOf(CharacterState* character, CharacterState* hero, bool teamMode) const;
    void Refresh(View& v, CharacterState* hero, bool teamMode);

    HudTemplate canvasBuilder_, nameBuilder_, barsBuilder_, emoticonBuilder_;
    Ref<GameObject> canvas_;
    std::vector<View> views_;
    bool tornDown_ = false;
};

}  // namespace quillet
