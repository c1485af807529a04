/*
 * Keeps a name plate, bars and an emoticon hovering over characters, each as a widget on one
 * shared canvas. Add builds a widget and stores it in views_ with the components it reads; Remove
 * takes both away again. A routine runs PlaceItems at the end of each frame, which drops views
 * whose character or widget is gone, lets Refresh position and fill the rest, and finally has
 * Stack raise plates that would cover each other. Refresh must finish for all views before Stack,
 * since stacking works from the anchors and visibility it leaves behind.
 */
#include "game/hud/UIViewFloatingHUD.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/camera/Camera.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widget.h"
#include "game/character/CharacterEmoticon.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterName.h"
#include "game/character/CharacterState.h"
#include "game/hud/HudFormat.h"
#include "game/hud/HudLocal.h"
#include "game/hud/HudText.h"

namespace quillet {

using ui::UiSystem;

void UIViewFloatingHUD::Describe(Fields<UIViewFloatingHUD>& f) {
    f.add("canvasTemplate", &UIViewFloatingHUD::canvasTemplate)
        .add("nameTemplate", &UIViewFloatingHUD::nameTemplate)
        .add("barsTemplate", &UIViewFloatingHUD::barsTemplate)
        .add("emoticonTemplate", &UIViewFloatingHUD::emoticonTemplate)
        .add("hudOffset", &UIViewFloatingHUD::hudOffset)
        .add("mechHudOffset", &UIViewFloatingHUD::mechHudOffset)
        .add("mechBodyExtent", &UIViewFloatingHUD::mechBodyExtent)
        .add("plateStep", &UIViewFloatingHUD::plateStep)
        .add("maxPlateSteps", &UIViewFloatingHUD::maxPlateSteps)
        .add("nameOffset", &UIViewFloatingHUD::nameOffset)
        .add("barsOffset", &UIViewFloatingHUD::barsOffset)
        .add("emoticonOffset", &UIViewFloatingHUD::emoticonOffset)
        .add("myColor", &UIViewFloatingHUD::myColor)
        .add("allyColor", &UIViewFloatingHUD::allyColor)
        .add("enemyColor", &UIViewFloatingHUD::enemyColor)
        .add("additionalBarSpeed", &UIViewFloatingHUD::additionalBarSpeed);
}

// Only the canvas is built now; the other three builders just receive their names and build one
// widget per Add. Without a canvas Usable stays false and no widgets are made.
void UIViewFloatingHUD::Awake() {
    canvasBuilder_.setName(canvasTemplate);
    nameBuilder_.setName(nameTemplate);
    barsBuilder_.setName(barsTemplate);
    emoticonBuilder_.setName(emoticonTemplate);
    canvas_ = canvasBuilder_.Build(machine(), &transform());
}

// Raises the flag that makes Usable false, so a Remove arriving later during teardown only forgets
// its view and destroys nothing.
void UIViewFloatingHUD::OnDestroy() {
    tornDown_ = true;
}

bool UIViewFloatingHUD::Usable() const {
    // Characters leave with the scene too: no widgets are made or destroyed then.
    return !tornDown_ && !isDestroyed() && !gameObject().isDestroyed() && canvas_ &&
           !canvas_->isDestroyed();
}

// Emoticon breaks out to the final return, which gives the function a result on every path,
// including a value outside the enum's cases.
HudTemplate& UIViewFloatingHUD::TemplateFor(Item item) {
    switch (item) {
        case Item::Name:
            return nameBuilder_;
        case Item::Bars:
            return barsBuilder_;
        case Item::Emoticon:
            break;
    }
    return emoticonBuilder_;
}

// The base class is told first, whether or not a widget can be made. Adding an item that already
// has its widget changes nothing more, so a character never gets a second copy of it.
void UIViewFloatingHUD::Add(Item item, GameObject& character) {
    FloatingHud::Add(item, character);
    if (!Usable() || WidgetFor(item, character)) return;
    GameObject* widget = TemplateFor(item).Build(machine(), &canvas_->transform());
    if (!widget) return;
    // Indexed by the numeric value of Item, so the order of these prefixes has to follow the enum.
    static constexpr const char* kNames[] = {
        "HUD Item Nickname: ", "HUD Item HP: ", "HUD Item Emoticon: "};
    widget->setName(kNames[static_cast<int>(item)] + character.name());
    widget->SetActive(false);  // placed at the end of the frame
    View v;
    v.item = item;
    v.character = character;
    v.widget = widget;
    // Components are looked up once and kept as references. Any of them may be missing, and so may
    // the widget parts below; Refresh and RectOf test each before use, so a template needs only
    // the parts of its own item.
    v.state = character.GetComponent<CharacterState>();
    v.health = character.GetComponent<CharacterHealth>();
    v.name = character.GetComponent<CharacterName>();
    v.emoticon = character.GetComponent<CharacterEmoticon>();
    v.layout = widget->GetComponent<ui::Widget>();
    v.label = UiSystem::Find<ui::Text>(*widget, "Text");
    v.hpFill = UiSystem::Find<ui::Image>(*widget, "HP/Fill");
    v.extra = UiSystem::FindObject(*widget, "Additional");
    v.extraFill = UiSystem::Find<ui::Image>(*widget, "Additional/Fill");
    // The order matters: Refresh picks a face by the emoticon's value minus one, so "Happy"
    // belongs to value 1 and "Surprised" to value 4. The faces array must not be longer than this
    // list.
    static constexpr const char* kFaces[] = {"Happy", "Angry", "Sad", "Surprised"};
    for (size_t i = 0; i < v.faces.size(); ++i)
        v.faces[i] = UiSystem::FindObject(*widget, kFaces[i]);
    views_.push_back(std::move(v));
}

void UIViewFloatingHUD::Remove(Item item, GameObject& character) {
    FloatingHud::Remove(item, character);
    auto it = std::find_if(views_.begin(), views_.end(), [&](const View& v) {
        return v.item == item && v.character.get() == &character;
    });
    if (it == views_.end()) return;
    // The widget is destroyed before its view is erased, because the view holds the reference to
    // it. The view goes even when the canvas is no longer usable.
    if (Usable())
        if (GameObject* w = it->widget.get(); w && !w->isDestroyed()) machine().Destroy(*w);
    views_.erase(it);
}

GameObject* UIViewFloatingHUD::WidgetFor(Item item, const GameObject& character) const {
    for (const View& v : views_)
        if (v.item == item && v.character.get() == &character) return v.widget.get();
    return nullptr;
}

// Sorts a character into own, ally or enemy for colouring. Outside the team match, or while there
// is no local hero, everyone but the hero counts as an enemy.
UIViewFloatingHUD::Relation UIViewFloatingHUD::RelationOf(CharacterState* character,
                                                          CharacterState* hero,
                                                          bool teamMode) const {
    // The null test comes first so that a missing character and a missing hero do not compare
    // equal and pass as the player's own.
    if (character && character == hero) return Relation::Mine;
    if (!teamMode || !hero || !character) return Relation::Enemy;
    CharacterTeamType mine = HudLocal::TeamOf(hero), theirs = HudLocal::TeamOf(character);
    // Two characters without a team have equal values too, so NONE is excluded before the
    // comparison can make them allies.
    return mine != CharacterTeamType::NONE && mine == theirs ? Relation::Ally : Relation::Enemy;
}

void UIViewFloatingHUD::OnEnable() {
    StartRoutine(PlaceEveryFrame());
}

// Waits before placing, so the first placement also happens at the end of a frame. The loop has no
// exit of its own.
Routine UIViewFloatingHUD::PlaceEveryFrame() {
    while (true) {
        co_await EndOfFrame();
        PlaceItems();
    }
}

void UIViewFloatingHUD::PlaceItems() {
    if (!Usable()) return;
    // Refresh dereferences both the character and the widget, so views lacking either must go
    // first. If only the character has gone, its widget is still on the canvas and is destroyed
    // here.
    std::erase_if(views_, [&](const View& v) {
        if (v.character && v.widget) return false;
        if (GameObject* w = v.widget.get(); w && !w->isDestroyed()) machine().Destroy(*w);
        return true;
    });
    // Hero and mode are fetched once per pass, so all items in a frame are coloured from the same
    // view of the match.
    CharacterState* hero = HudLocal::Hero(machine());
    bool teamMode = HudLocal::Mode(machine()) == GameplayModeType::TEAM_DEATHMATCH;
    for (View& v : views_) Refresh(v, hero, teamMode);
    // Lifts do not add up over frames, because Refresh has just set every shown widget back to its
    // unlifted position.
    Stack();
}

ui::Rect UIViewFloatingHUD::RectOf(const View& v) const {
    const ui::Widget* w = v.layout.get();
    if (!v.shown || !w) return {};
    ui::Rect r = w->rect();
    if (const ui::Text* t = v.label.get(); t && v.item == Item::Name) {
        // A short name leaves most of its label box empty: only the text counts.
        float width =
            std::min(r.width, HudFormat::EstimatedWidth(t->text, t->fontSize, t->bold) + 8.0f);
        r.x += (r.width - width) * w->pivot.x;
        r.width = width;
    }
    return r;
}

// An unknown item and a hidden one both give an empty rect, so callers cannot tell them apart from
// the result.
ui::Rect UIViewFloatingHUD::ItemRect(Item item, const GameObject& character) const {
    for (const View& v : views_)
        if (v.item == item && v.character.get() == &character) return RectOf(v);
    return {};
}

namespace {

// The strict comparisons mean that rects sharing only an edge do not overlap, so plates may sit
// directly against each other.
bool Overlap(const ui::Rect& a, const ui::Rect& b) {
    ui::Rect i = a.Intersect(b);
    return i.width > 0.0f && i.height > 0.0f;
}

ui::Rect Union(const ui::Rect& a, const ui::Rect& b) {
    // An empty rect adds nothing. Without these tests the default rect a plate starts with would
    // stretch it to the origin.
    if (a.width <= 0.0f || a.height <= 0.0f) return b;
    if (b.width <= 0.0f || b.height <= 0.0f) return a;
    Vec2 lo = glm::min(a.min(), b.min()), hi = glm::max(a.max(), b.max());
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

}  // namespace

// Groups the shown items of each character into one plate, then places the plates one after
// another, raising each until it is clear of mech bodies and of plates already placed. The result
// depends on the order, which is why the plates are sorted first.
void UIViewFloatingHUD::Stack() {
    struct Plate {
        const GameObject* character;
        Vec2 anchor;
        ui::Rect rect;
        std::vector<View*> items;
    };
    std::vector<Plate> plates;
    std::vector<const GameObject*> mechs;
    for (View& v : views_) {
        const GameObject* c = v.character.get();
        // Mechs are gathered before the visibility test, so a mech whose own items are hidden
        // still keeps other plates off its body. The search avoids a duplicate when several items
        // belong to one character.
        if (v.onMech && std::find(mechs.begin(), mechs.end(), c) == mechs.end()) mechs.push_back(c);
        if (!v.shown) continue;
        auto it = std::find_if(plates.begin(), plates.end(),
                               [&](const Plate& p) { return p.character == c; });
        // The anchor comes from the character's first shown item. It stands for all of them, since
        // Refresh stores it before adding the offset of the individual item.
        if (it == plates.end()) it = plates.insert(plates.end(), Plate{c, v.anchor, {}, {}});
        it->rect = Union(it->rect, RectOf(v));
        it->items.push_back(&v);
    }
    if (plates.empty()) return;

    // What plates keep clear of: the screen rect of each mech's body.
    std::vector<ui::Rect> taken;
    if (Camera* camera = Camera::main(machine())) {
        for (const GameObject* c : mechs) {
            Vec3 feet = c->transform().position();
            // The bounds start inverted, so the first projected corner replaces both of them.
            Vec2 lo{1e9f}, hi{-1e9f};
            bool front = true;
            // The three bits of i select the sides of the box in x, y and z, with y running from
            // the feet upward. For example i = 5 sets bits 0 and 2 and gives +x, the foot level
            // and +z.
            for (int i = 0; i < 8; ++i) {
                Vec3 corner = feet + Vec3((i & 1 ? 1.0f : -1.0f) * mechBodyExtent.x,
                                          i & 2 ? mechBodyExtent.y : 0.0f,
                                          (i & 4 ? 1.0f : -1.0f) * mechBodyExtent.z);
                Vec3 s = camera->WorldToScreenPoint(corner);
                // One corner at or behind the camera is enough to discard the box, because such a
                // point has no meaningful screen position and would distort the bounds.
                front = front && s.z > 0.0f;
                Vec2 p = UiSystem::ScreenPointToReference(machine(), Vec2(s.x, s.y));
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
            if (front) taken.push_back({lo.x, lo.y, hi.x - lo.x, hi.y - lo.y});
        }
    }
    // The nearest (lowest on screen) keeps its place; ties go left to right, then by object.
    std::sort(plates.begin(), plates.end(), [](const Plate& a, const Plate& b) {
        // Reference y grows downward, so the larger value is lower on screen. The final comparison
        // by id settles exact ties, keeping two plates at the same anchor from swapping places
        // between frames.
        if (a.anchor.y != b.anchor.y) return a.anchor.y > b.anchor.y;
        if (a.anchor.x != b.anchor.x) return a.anchor.x < b.anchor.x;
        return a.character->id() < b.character->id();
    });
    for (Plate& p : plates) {
        float lift = 0.0f;
        // Tries the plate at its own place, then one plateStep higher each time. With a step of 10
        // and 25 units to clear, it stops at a lift of 30. When maxPlateSteps runs out it keeps
        // the full lift, maxPlateSteps times plateStep, even if something is still covered there.
        for (int step = 0; step < maxPlateSteps; ++step) {
            ui::Rect r = p.rect;
            r.y -= lift;
            if (std::none_of(taken.begin(), taken.end(),
                             [&](const ui::Rect& t) { return Overlap(r, t); }))
                break;
            lift += plateStep;
        }
        p.rect.y -= lift;
        // The plate becomes an obstacle for those after it, at its raised position. All its items
        // move by the same lift, so name, bars and emoticon keep their spacing.
        taken.push_back(p.rect);
        if (lift != 0.0f)
            for (View* v : p.items)
                if (ui::Widget* w = v->layout.get()) w->position.y -= lift;
    }
}

// Brings one view up to date: decides visibility, sets colours, places the widget and fills in
// what its kind of item shows. It expects a live character and widget, which PlaceItems ensures by
// pruning beforehand.
void UIViewFloatingHUD::Refresh(View& v, CharacterState* hero, bool teamMode) {
    GameObject& widget = *v.widget;
    Camera* camera = Camera::main(machine());
    bool visible = camera != nullptr;
    CharacterState* state = v.state.get();
    Vec3 screen{0.0f};
    GameObject* mech = state ? state->mechVisual.get() : nullptr;
    v.onMech = mech && mech->activeInHierarchy();
    // Cleared before any return, so a view that ends up hidden gives RectOf nothing and Stack
    // skips it.
    v.shown = false;
    if (visible) {
        screen = camera->WorldToScreenPoint(v.character->transform().position() +
                                            (v.onMech ? mechHudOffset : hudOffset));
        // A positive z means the point is in front of the camera; one behind it could still
        // project to coordinates inside the screen.
        visible = screen.z > 0.0f && screen.x >= 0.0f && screen.y >= 0.0f &&
                  screen.x <= static_cast<float>(camera->pixelWidth()) &&
                  screen.y <= static_cast<float>(camera->pixelHeight());
    }
    EmoticonType emoticon = EmoticonType::NONE;
    if (v.item == Item::Emoticon) {
        emoticon = v.emoticon ? v.emoticon->CurrentEmoticon() : EmoticonType::NONE;
        visible = visible && emoticon != EmoticonType::NONE;
    }
    // Colours are kept right while hidden too, so an item never shows a stale side.
    Relation relation = RelationOf(state, hero, teamMode);
    const Color& colour = relation == Relation::Mine   ? myColor
                          : relation == Relation::Ally ? allyColor
                                                       : enemyColor;
    if (ui::Text* t = v.label.get()) t->color = colour;
    if (ui::Image* fill = v.hpFill.get()) fill->color = colour;
    if (widget.activeSelf() != visible) widget.SetActive(visible);
    if (!visible) return;
    v.shown = true;

    Vec2 offset = v.item == Item::Name   ? nameOffset
                  : v.item == Item::Bars ? barsOffset
                                         : emoticonOffset;
    // The anchor is kept without the item's offset so that Stack can order whole characters by it,
    // while the widget gets the sum.
    v.anchor = UiSystem::ScreenPointToReference(machine(), Vec2(screen.x, screen.y));
    if (ui::Widget* w = v.layout.get()) w->position = v.anchor + offset;
    switch (v.item) {
        case Item::Name:
            if (ui::Text* t = v.label.get()) {
                if (v.name) {
                    // A member away keeps its hero in the room; its plate says it is coming back
                    // (the mark first, so the plate's width cuts the name, never the mark).
                    std::string name = v.name->NickName();
                    if (state && state->IsAway())
                        name = machine().localisation().Format("UI.Floating.reconnecting", {name});
                    SetFittedText(*t, name);
                }
            }
            break;
        // Health is clamped to 0..1 before it reaches the bar. An empty health bar has its fill
        // object switched off as well, and that zero is applied even while the character is down.
        case Item::Bars: {
            CharacterHealth* health = v.health.get();
            if (!health) break;
            float hp = std::clamp(health->LeftHP(), 0.0f, 1.0f);
            // While its character is down a bar that is not empty keeps its last value.
            bool standing = !state || state->IsAliveOrOnMech();
            if (ui::Image* fill = v.hpFill.get(); fill && (hp == 0.0f || standing)) {
                fill->fillAmount = hp;
                if (fill->gameObject().activeSelf() != (hp > 0.0f))
                    fill->gameObject().SetActive(hp > 0.0f);
            }
            float target = std::clamp(health->LeftAdditionalHP(), 0.0f, 1.0f);
            // Additional health has three cases. A remaining amount freezes while the character is
            // down, two nonzero values ease toward each other, and a change from or to zero is
            // taken at once, so the bar appears at its full value and vanishes without a tail.
            if (target != 0.0f && !standing) {
                // kept as it was
            } else if (target != 0.0f && v.additionalShown != 0.0f) {
                // Moves by a share of the remaining gap: from 0.8 toward 0.4 with speed 5 and a
                // frame of 0.1 seconds the share is 0.5 and the result 0.6. The cap at 1 stops a
                // long frame from overshooting the target.
                float step = std::min(additionalBarSpeed * machine().clock().deltaTime(), 1.0f);
                v.additionalShown += (target - v.additionalShown) * step;
            } else {
                v.additionalShown = target;
            }
            if (GameObject* extra = v.extra.get()) {
                bool on = v.additionalShown > 0.0f;
                if (extra->activeSelf() != on) extra->SetActive(on);
                if (ui::Image* fill = v.extraFill.get()) fill->fillAmount = v.additionalShown;
            }
            break;
        }
        case Item::Emoticon: {
            // NONE never gets here, because it makes the item invisible and the method has already
            // returned. The remembered index survives hiding, so the same emoticon shown again
            // needs no switching of faces.
            int shown = static_cast<int>(emoticon) - 1;
            if (shown == v.shownEmoticon) break;
            v.shownEmoticon = shown;
            for (size_t i = 0; i < v.faces.size(); ++i)
                if (GameObject* face = v.faces[i].get())
                    face->SetActive(static_cast<int>(i) == shown);
            break;
        }
    }
}

}  // namespace quillet
