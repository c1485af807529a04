#pragma once

#include <string_view>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Math.h"

namespace quillet {
class Machine;
}

namespace quillet::ui {

class Canvas;
class Widget;
class InputField;

/// Look-ups, visibility and pointer handling over a machine's widget trees. The pointer state (what
/// is held, dragged, focused) lives in the machine, so machines side by side do not share it.
class UiSystem {
public:
    /// The object at "Canvas name/child/child": the first canvas object of that name (shown or
    /// not) in the loaded scenes, then children by name (inactive ones included). Null when any
    /// step is missing.
    static GameObject* FindObject(Machine& machine, std::string_view path);
    /// The descendant of root at "child/child" ("" is root itself).
    static GameObject* FindObject(GameObject& root, std::string_view path);

    template <typename T>
    static T* Find(Machine& machine, std::string_view path) {
        GameObject* o = FindObject(machine, path);
        return o ? o->GetComponent<T>() : nullptr;
    }
    template <typename T>
    static T* Find(GameObject& root, std::string_view path) {
        GameObject* o = FindObject(root, path);
        return o ? o->GetComponent<T>() : nullptr;
    }

    /// Active in the hierarchy, on a shown canvas, and with alpha above zero through its groups.
    static bool Shown(const Widget& widget);
    /// The product of the AlphaGroup alphas on the widget's object and above.
    static float Alpha(const Widget& widget);
    /// No AlphaGroup on the widget's object or above has interactable off.
    static bool GroupsInteractable(const Widget& widget);
    /// Hits can stop at the widget: a shown raycast target, not below a group that lets hits
    /// through, and inside every enclosing scroll list's viewport.
    static bool HitTestable(const Widget& widget, Vec2 referencePoint);

    /// The canvases of the loaded scenes in drawing order: ascending sortOrder, then scene order.
    static std::vector<Canvas*> CanvasesInOrder(Machine& machine);
    /// The widgets of a canvas in drawing (tree) order, shown or not.
    static std::vector<Widget*> WidgetsInOrder(Canvas& canvas);
    /// The topmost widget hit at a reference point, or null.
    static Widget* HitTest(Machine& machine, Vec2 referencePoint);

    /// Presses the button (or flips the toggle) at the path; false when there is none or it is not
    /// pressable.
    static bool Press(Machine& machine, std::string_view path);

    /// A pointer went down at a reference point. True when a widget took it (the game should not
    /// see it): a raycast target was hit, or an open dropdown list was closed.
    static bool PointerDown(Machine& machine, Vec2 referencePoint);
    /// The held pointer moved: sliders follow it, drags go to DragHandlers (in window pixels of
    /// the machine's screen), scroll lists scroll. True while a widget holds the pointer.
    static bool PointerMove(Machine& machine, Vec2 referencePoint);
    /// The pointer went up: a press on the button it went down on clicks it. True when a widget
    /// held the pointer.
    static bool PointerUp(Machine& machine, Vec2 referencePoint);
    /// Mouse wheel steps over a point (positive, away from the user, moves towards the top). True
    /// when a scroll list took them.
    static bool Wheel(Machine& machine, Vec2 referencePoint, float steps);
    /// Whether a widget holds the pointer (between a down that hit one and the up).
    static bool PointerHeld(Machine& machine);

    /// The input field that takes typed text, or null.
    static InputField* FocusedField(Machine& machine);
    static void Focus(Machine& machine, InputField* field);

    /// Window pixels to reference pixels and back (see Canvas for the scale rule).
    static Vec2 ToReference(Vec2 windowPx, float windowWidth, float windowHeight);
    static Vec2 ToWindow(Vec2 referencePoint, float windowWidth, float windowHeight);
    /// A point of the machine's screen with the origin bottom left (as Camera::WorldToScreenPoint
    /// gives it) in reference pixels.
    static Vec2 ScreenPointToReference(Machine& machine, Vec2 screenPoint);
};

}  // namespace quillet::ui
