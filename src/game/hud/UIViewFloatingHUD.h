#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/Fields.h"
#include "engine/Math.h"
#include "engine/ui/Rect.h"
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
///
/// A character's items form its plate. Plates never cover each other nor a mech's body: the
/// plate of the character lowest on screen (the nearest) stays over its head, and each plate
/// behind it that would overlap one already placed, or a mech, rises by a plate's height until
/// it is clear. A rider's plate starts above its mech.
class UIViewFloatingHUD : public FloatingHud {
public:
    std::string canvasTemplate = "Floating Canvas";
    std::string nameTemplate = "Floating Name";
    std::string barsTemplate = "Floating Bars";
    std::string emoticonTemplate = "Floating Emoticon";
    /// World offset above the character's feet.
    Vec3 hudOffset{0.0f, 2.0f, 0.0f};
    /// The same for a character riding its mech, over the hull.
    Vec3 mechHudOffset{0.0f, 3.1f, 0.0f};
    /// The mech's body as plates keep clear of it: half its width and depth, and its height.
    Vec3 mechBodyExtent{1.0f, 2.6f, 0.7f};
    /// How far one step of stacking lifts a plate, and at most how many steps.
    float plateStep = 44.0f;
    int maxPlateSteps = 12;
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
    /// The reference rect a shown item covers (its label's text, not the whole label box), or an
    /// empty rect when it is hidden.
    ui::Rect ItemRect(Item item, const GameObject& character) const;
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
        bool shown = false;
        bool onMech = false;
        /// The character's screen point in reference pixels, before stacking.
        Vec2 anchor{0.0f};
    };
    enum class Relation { Mine, Ally, Enemy };

    bool Usable() const;
    Routine PlaceEveryFrame();
    HudTemplate& TemplateFor(Item item);
    Relation RelationOf(CharacterState* character, CharacterState* hero, bool teamMode) const;
    void Refresh(View& v, CharacterState* hero, bool teamMode);
    ui::Rect RectOf(const View& v) const;
    /// Lifts plates off each other and off the mechs on screen.
    void Stack();

    HudTemplate canvasBuilder_, nameBuilder_, barsBuilder_, emoticonBuilder_;
    Ref<GameObject> canvas_;
    std::vector<View> views_;
    bool tornDown_ = false;
};

}  // namespace quillet
