// The retained UI model: canvases, rect transforms, graphics, controls and the
// event system. Nothing here draws; a renderer reads UI::DrawList().
#pragma once

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace engine {

struct UIElementInfo {
    std::string name;
    std::string path;           // from the root object, "Canvas/Panel/Button"
    std::string type;           // "Button", "Slider", "Toggle", "Text", "Image", "Canvas" or ""
    bool active = false;        // active in hierarchy
    Rect rect;                  // screen pixels
    std::string text;           // the element's own text, else the first text below it
    bool interactable = false;  // a control that would accept a click now
    float value = 0;            // slider value, toggle state (0/1)
};

// One graphic to draw, back to front.
struct UIDrawItem {
    const Graphic* graphic = nullptr;
    Rect rect;    // screen pixels
    Color color;  // graphic colour, group alpha and control tint applied
    int sortingOrder = 0;
};

namespace UI {
// Taps the centre of `obj` through the event system at once (press and release
// in place). Fails with a log line, returning false, when the object is gone,
// inactive, not on a UI canvas, or something else is on top at its centre.
// True when the tap reached a handler on `obj` or above it.
bool Click(GameObject* obj);
bool Click(const std::string& name);
// A root screen canvas on the UI layer that scales from `reference` pixels,
// blending width and height by `match`.
GameObject* CreateCanvas(const std::string& name, Vector2 reference = {1920, 1080}, float match = 0.5f);
// Every object under a root canvas (inactive ones too), in drawing order.
std::vector<UIElementInfo> Dump();
// True while the pointer is over any UI raycast target.
bool IsPointerOverGameObject();
// The topmost raycast target at a screen point, or null.
GameObject* RaycastTop(Vector2 screen);
// Every raycast target at a screen point, topmost first.
std::vector<GameObject*> RaycastAll(Vector2 screen);
std::vector<UIDrawItem> DrawList();
GameObject* SelectedGameObject();
void SetSelectedGameObject(GameObject* obj);
// Brings every rect transform in step with its Transform; the UI hook runs it
// at the end of every frame (layout queries also sync on their own).
void UpdateLayout();
// Runs one round of pointer handling on the current Input state. The UI's
// BeforeUpdate hook calls it; exposed for tools.
void ProcessPointer();
}  // namespace UI

// Registers the UI component types and the event system's hooks; idempotent.
void InstallUI();

}  // namespace engine
