/*
 * Finds widgets by path, decides what is visible and hittable, and turns pointer events into
 * presses, drags and scrolling. A down hit-tests the canvases from the top, walks up from the
 * widget it hit to find a click and a drag target, and stores both in the machine's PointerState.
 * Moves and the up work from those stored targets, so they do nothing until a down has been taken.
 * Points are in reference pixels with y down; callers holding window pixels convert them first.
 * Widget lists are rebuilt for each query, so a changed tree needs no notice here.
 */
#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <memory>

#include "engine/Machine.h"
#include "engine/ui/AlphaGroup.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/DragHandler.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/Widget.h"

namespace quillet::ui {

namespace {

/// A drag further than this (reference pixels) from where the pointer went down turns a press on a
/// button inside a scroll list or drag handler into a drag.
constexpr float kDragThreshold = 12.0f;

/// What one machine's pointer is doing; kept in the machine's service registry.
struct PointerState {
    // True from a down that a widget or an open list took until its up.
    bool held = false;
    // Stays fixed during a drag, so the threshold measures the distance from the start and not one
    // step.
    Vec2 downPoint{0, 0};
    Vec2 last{0, 0};
    Ref<Component> click;  // Button, Toggle, Dropdown, InputField or Slider under the down
    Ref<Component> drag;   // DragHandler component, ScrollList or Slider
    // Kept across presses, unlike click and drag, which the up clears.
    Ref<InputField> focus;
};

PointerState& State(Machine& machine) {
    if (auto* s = machine.services().Get<PointerState>()) return *s;
    auto owned = std::make_shared<PointerState>();
    // Taken before the move below, which leaves owned empty; the registry then keeps the object
    // alive.
    PointerState& ref = *owned;
    machine.services().Own<PointerState>(std::move(owned));
    return ref;
}

GameObject* ChildNamed(GameObject& parent, std::string_view name) {
    for (Transform* t : parent.transform().children()) {
        GameObject& o = t->gameObject();
        if (!o.isDestroyed() && o.name() == name) return &o;
    }
    return nullptr;
}

// An object's widgets come before its children's, so later entries lie on top and HitTest can read
// the list backwards. The root flag lets the starting canvas past the nested-canvas check, which
// would otherwise end the walk at once.
void CollectWidgets(GameObject& object, bool root, std::vector<Widget*>& out) {
    if (object.isDestroyed()) return;
    // A nested canvas draws on its own.
    if (!root && object.GetComponent<Canvas>()) return;
    for (auto* w : object.GetComponents<Widget>()) out.push_back(w);
    for (Transform* t : object.transform().children()) CollectWidgets(t->gameObject(), false, out);
}

/// The component that takes a click on this object, if any.
Component* ClickTargetOn(GameObject& o) {
    // The order decides when one object carries several of these: a Slider wins over a Button, a
    // Button over a Toggle, and so on down.
    if (auto* c = o.GetComponent<Slider>()) return c;
    if (auto* c = o.GetComponent<Button>()) return c;
    if (auto* c = o.GetComponent<Toggle>()) return c;
    if (auto* c = o.GetComponent<Dropdown>()) return c;
    if (auto* c = o.GetComponent<InputField>()) return c;
    return nullptr;
}

// An enabled handler comes before a Slider or ScrollList on the same object. It is returned as the
// Component it is part of, so that PointerState can hold it in a Ref.
Component* DragTargetOn(GameObject& o) {
    for (auto& c : o.components())
        if (!c->isDestroyed() && c->enabled() && dynamic_cast<DragHandler*>(c.get()))
            return c.get();
    if (auto* c = o.GetComponent<Slider>()) return c;
    if (auto* c = o.GetComponent<ScrollList>()) return c;
    return nullptr;
}

/// The nearest click and drag targets from the hit widget's object up to its canvas.
void Targets(Widget& hit, Component*& click, Component*& drag) {
    click = nullptr;
    drag = nullptr;
    // The two searches are independent: a button inside a scroll list gives the button as click
    // and the list as drag. The object with the canvas is still examined before the walk stops.
    for (Transform* t = &hit.transform(); t; t = t->parent()) {
        GameObject& o = t->gameObject();
        if (!click) click = ClickTargetOn(o);
        if (!drag) drag = DragTargetOn(o);
        if ((click && drag) || o.GetComponent<Canvas>()) break;
    }
}

// Lets a move or an up check whether the pointer is still over the target stored at the down.
Component* ClickTargetAt(Machine& machine, Vec2 p) {
    Widget* hit = UiSystem::HitTest(machine, p);
    if (!hit) return nullptr;
    Component *click = nullptr, *drag = nullptr;
    Targets(*hit, click, drag);
    return click;
}

/// The topmost shown dropdown whose list is open; any others are closed.
Dropdown* OpenDropdown(Machine& machine) {
    Dropdown* top = nullptr;
    for (Canvas* c : UiSystem::CanvasesInOrder(machine))
        for (Widget* w : UiSystem::WidgetsInOrder(*c))
            if (auto* d = dynamic_cast<Dropdown*>(w); d && d->expanded) {
                if (top) top->expanded = false;
                top = d;
                if (!UiSystem::Shown(*d)) {
                    d->expanded = false;
                    top = nullptr;
                }
            }
    return top;
}

// The checks for sliders and input fields, which this class operates directly; buttons, toggles
// and dropdowns are asked through their own methods.
bool Pressable(const Widget& w, bool interactable) {
    return interactable && w.isActiveAndEnabled() && UiSystem::Shown(w) &&
           UiSystem::GroupsInteractable(w);
}

}  // namespace

GameObject* UiSystem::FindObject(Machine& machine, std::string_view path) {
    // Without a slash the whole path is the head and the rest is empty, so the canvas object
    // itself is the result. "Hud/Panel/Ok" splits into "Hud" and "Panel/Ok".
    auto slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? "" : path.substr(slash + 1);
    for (auto& o : machine.scenes().objects()) {
        if (o->isDestroyed() || o->name() != head || !o->GetComponent<Canvas>()) continue;
        // A canvas of the right name that lacks the rest of the path does not end the search; the
        // next one is tried.
        if (GameObject* found = FindObject(*o, rest)) return found;
    }
    return nullptr;
}

GameObject* UiSystem::FindObject(GameObject& root, std::string_view path) {
    GameObject* at = &root;
    // Consumes one name per round. A missing child makes at null, which ends the loop and is the
    // result; a trailing slash changes nothing, since the path left after it is empty.
    while (at && !path.empty()) {
        auto slash = path.find('/');
        at = ChildNamed(*at, path.substr(0, slash));
        path = slash == std::string_view::npos ? "" : path.substr(slash + 1);
    }
    return at;
}

float UiSystem::Alpha(const Widget& widget) {
    float alpha = 1.0f;
    for (const Transform* t = &widget.transform(); t; t = t->parent())
        for (auto* g : t->gameObject().GetComponents<AlphaGroup>())
            if (g->enabled()) alpha *= std::clamp(g->alpha, 0.0f, 1.0f);
    return alpha;
}

bool UiSystem::GroupsInteractable(const Widget& widget) {
    for (const Transform* t = &widget.transform(); t; t = t->parent())
        for (auto* g : t->gameObject().GetComponents<AlphaGroup>())
            if (g->enabled() && !g->interactable) return false;
    return true;
}

// As hit tests and presses ask this too, a group faded to 0 also makes its widgets unclickable.
bool UiSystem::Shown(const Widget& widget) {
    if (!widget.isActiveAndEnabled()) return false;
    Canvas* c = widget.canvas();
    return c && c->shown() && Alpha(widget) > 0.0f;
}

// Does not look at the widget's own rect; HitTest checks that separately.
bool UiSystem::HitTestable(const Widget& widget, Vec2 p) {
    if (!widget.raycastTarget || !Shown(widget)) return false;
    for (const Transform* t = &widget.transform(); t; t = t->parent()) {
        GameObject& o = t->gameObject();
        for (auto* g : o.GetComponents<AlphaGroup>())
            if (g->enabled() && !g->blocksRaycasts) return false;
        // A list clips what is below it, not itself. Without this test a row scrolled out of the
        // viewport would still take hits at its rect.
        if (t != &widget.transform())
            if (auto* list = o.GetComponent<ScrollList>(); list && !list->rect().Contains(p))
                return false;
    }
    return true;
}

std::vector<Canvas*> UiSystem::CanvasesInOrder(Machine& machine) {
    std::vector<Canvas*> out;
    for (auto& o : machine.scenes().objects())
        if (!o->isDestroyed())
            for (auto* c : o->GetComponents<Canvas>()) out.push_back(c);
    // The stable sort keeps scene order between equal sortOrder values; otherwise the canvas that
    // gets the hit could vary.
    std::stable_sort(out.begin(), out.end(),
                     [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
    return out;
}

std::vector<Widget*> UiSystem::WidgetsInOrder(Canvas& canvas) {
    std::vector<Widget*> out;
    CollectWidgets(canvas.gameObject(), true, out);
    return out;
}

Widget* UiSystem::HitTest(Machine& machine, Vec2 p) {
    auto canvases = CanvasesInOrder(machine);
    // Both loops run backwards through drawing order, so the first match is the topmost widget.
    for (auto c = canvases.rbegin(); c != canvases.rend(); ++c) {
        if (!(*c)->shown()) continue;
        auto widgets = WidgetsInOrder(**c);
        for (auto w = widgets.rbegin(); w != widgets.rend(); ++w)
            if (HitTestable(**w, p) && (*w)->rect().Contains(p)) return *w;
    }
    return nullptr;
}

// Goes by path and not by point, so a widget lying over the target does not block it. The
// component's own Press gives the answer.
bool UiSystem::Press(Machine& machine, std::string_view path) {
    GameObject* o = FindObject(machine, path);
    if (!o) return false;
    if (auto* b = o->GetComponent<Button>()) return b->Press();
    if (auto* t = o->GetComponent<Toggle>()) return t->Press();
    if (auto* d = o->GetComponent<Dropdown>()) return d->Press();
    return false;
}

bool UiSystem::PointerDown(Machine& machine, Vec2 p) {
    PointerState& st = State(machine);
    // Drops whatever the last down left, in case its up never arrived. The focus is dealt with
    // further down, once the new target is known.
    st.held = false;
    st.click.reset();
    st.drag.reset();
    // An open list sits above everything: a row chooses, anything else just closes it.
    if (Dropdown* open = OpenDropdown(machine)) {
        // Closed before the choice is made, so whatever SetValue sets off finds the list already
        // closed.
        open->expanded = false;
        for (int i = 0; i < static_cast<int>(open->options.size()); ++i)
            if (open->OptionRect(i).Contains(p)) {
                open->SetValue(i);
                break;
            }
        // Held without a click or drag target: the rest of the gesture is swallowed and nothing
        // under the list reacts to it.
        st.held = true;
        st.downPoint = st.last = p;
        return true;
    }
    Widget* hit = HitTest(machine, p);
    Component *click = nullptr, *drag = nullptr;
    if (hit) Targets(*hit, click, drag);
    // Stands before the return for a miss, so a down on empty space ends editing too. A down on
    // the focused field itself keeps the focus.
    if (st.focus && st.focus.get() != click) Focus(machine, nullptr);
    if (!hit) return false;
    st.held = true;
    st.downPoint = st.last = p;
    st.click = Ref<Component>(click);
    st.drag = Ref<Component>(drag);
    // This only marks the button as held down; it acts at the up.
    if (auto* b = dynamic_cast<Button*>(click); b && b->CanPress()) b->pressed = true;
    if (auto* s = dynamic_cast<Slider*>(click); s && Pressable(*s, s->interactable))
        s->SetFromPoint(p);
    return true;
}

bool UiSystem::PointerMove(Machine& machine, Vec2 p) {
    PointerState& st = State(machine);
    if (!st.held) return false;
    Vec2 delta = p - st.last;
    st.last = p;
    Component* click = st.click.get();
    Component* drag = st.drag.get();
    // Returning here keeps the slider in charge however far the pointer strays, and a list around
    // it does not start scrolling.
    if (auto* s = dynamic_cast<Slider*>(click)) {
        if (Pressable(*s, s->interactable)) s->SetFromPoint(p);
        return true;
    }
    // After a down at (100,100), a move to (106,100) is 6 away and leaves the press alone;
    // (113,100) is 13 away, past 12, and starts the drag.
    if (drag && click && drag != click && glm::length(p - st.downPoint) > kDragThreshold) {
        // The pointer is dragging the list (or handler) under the button, not pressing it.
        if (auto* b = dynamic_cast<Button*>(click)) b->pressed = false;
        // With the click gone, later moves go straight to the drag and the up presses nothing. The
        // move that crosses the threshold already drags, but only by its own step.
        st.click.reset();
        click = nullptr;
    }
    if (auto* b = dynamic_cast<Button*>(click))
        b->pressed = b->CanPress() && ClickTargetAt(machine, p) == b;
    if (!click && drag) {
        if (auto* handler = dynamic_cast<DragHandler*>(drag)) {
            const DeviceInfo& d = machine.device();
            float scale = Canvas::Scale(static_cast<float>(d.screenWidth),
                                        static_cast<float>(d.screenHeight));
            // Handlers get window pixels: at a scale of 1.5, a reference step of 10 arrives as 15.
            handler->OnDrag(delta * scale);
        } else if (auto* list = dynamic_cast<ScrollList*>(drag)) {
            // Negated so that the content follows the pointer: dragging up by 8 gives a delta.y of
            // -8 and scrolls by 8.
            list->ScrollBy(list->horizontal ? -delta.x : -delta.y);
        } else if (auto* s = dynamic_cast<Slider*>(drag); s && Pressable(*s, s->interactable)) {
            s->SetFromPoint(p);
        }
    }
    return true;
}

bool UiSystem::PointerUp(Machine& machine, Vec2 p) {
    PointerState& st = State(machine);
    if (!st.held) return false;
    st.held = false;
    // The target is read and the state cleared before anything is pressed, so a click handler that
    // comes back into this class finds no pointer held.
    Component* click = st.click.get();
    st.click.reset();
    st.drag.reset();
    if (!click) return true;
    // Going up over another target, or none, cancels the press.
    bool same = ClickTargetAt(machine, p) == click;
    if (auto* b = dynamic_cast<Button*>(click)) {
        b->pressed = false;
        if (same) b->Press();
    } else if (auto* t = dynamic_cast<Toggle*>(click)) {
        if (same) t->Press();
    } else if (auto* d = dynamic_cast<Dropdown*>(click)) {
        if (same) d->Press();
    } else if (auto* f = dynamic_cast<InputField*>(click)) {
        if (same && Pressable(*f, f->interactable)) Focus(machine, f);
    }
    return true;
}

bool UiSystem::Wheel(Machine& machine, Vec2 p, float steps) {
    // Needs a hit first: over a gap that no raycast target covers, the wheel is not taken.
    Widget* hit = HitTest(machine, p);
    if (!hit) return false;
    for (Transform* t = &hit->transform(); t; t = t->parent())
        if (auto* list = t->gameObject().GetComponent<ScrollList>()) {
            // One step away from the user with a wheelStep of 40 scrolls by -40, back towards the
            // top.
            list->ScrollBy(-steps * list->wheelStep);
            return true;
        }
    return false;
}

bool UiSystem::PointerHeld(Machine& machine) {
    return State(machine).held;
}

InputField* UiSystem::FocusedField(Machine& machine) {
    InputField* f = State(machine).focus.get();
    // A field that cleared its own flag counts as unfocused even while the Ref still points at it.
    return f && f->focused ? f : nullptr;
}

void UiSystem::Focus(Machine& machine, InputField* field) {
    PointerState& st = State(machine);
    InputField* old = st.focus.get();
    // Focusing the focused field again must not end its edit.
    if (old == field) return;
    st.focus = Ref<InputField>(field);
    if (field) field->focused = true;
    // EndEdit finds the focus moved on, so it does not come back here.
    if (old && old->focused) old->EndEdit();
}

Vec2 UiSystem::ToReference(Vec2 windowPx, float windowWidth, float windowHeight) {
    return windowPx / Canvas::Scale(windowWidth, windowHeight);
}

Vec2 UiSystem::ToWindow(Vec2 referencePoint, float windowWidth, float windowHeight) {
    return referencePoint * Canvas::Scale(windowWidth, windowHeight);
}

Vec2 UiSystem::ScreenPointToReference(Machine& machine, Vec2 screenPoint) {
    float w = static_cast<float>(machine.device().screenWidth);
    float h = static_cast<float>(machine.device().screenHeight);
    // The y flip comes before the scaling because h is in window pixels: on a screen 1080 high, y
    // 1000 is 80 from the top, and that 80 is then divided by the scale.
    return ToReference({screenPoint.x, h - screenPoint.y}, w, h);
}

}  // namespace quillet::ui
