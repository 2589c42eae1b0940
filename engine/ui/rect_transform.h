// Layout of a UI element inside its parent's rectangle. Lives beside the
// object's Transform and keeps it in step: the Transform's local position is
// the pivot's offset from the parent's pivot (canvas units), so moving or
// tweening the Transform of a UI element moves the element, and the
// Transform's world position of an element is its pivot in screen pixels.
#pragma once

#include "engine/core/json.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace engine {

class Canvas;

class RectTransform : public Behaviour {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};

    Vector2 anchoredPosition() const;
    void SetAnchoredPosition(Vector2 p);
    Vector2 sizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vector2 s) { sizeDelta_ = s; }
    // Offsets of the lower-left and upper-right corners from their anchors.
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);
    void SetAnchors(Vector2 min, Vector2 max) {
        anchorMin = min;
        anchorMax = max;
    }
    // Stretches over the whole parent: anchors 0..1, zero offsets.
    void Stretch();

    // Size of the element in canvas units (its own local rectangle).
    Vector2 size() const;
    // The rectangle in screen pixels, origin bottom left; the parent chain up to
    // the canvas, the canvas scale factor and every localScale apply. An
    // element under no canvas is laid out on the whole screen.
    Rect GetScreenRect() const;
    Vector2 GetScreenCenter() const;
    // The canvas this element is drawn on (nearest root canvas above), or null.
    Canvas* GetCanvas() const;

    void FromJson(const Json& j, const PrefabContext& ctx);

    // Layout pass: brings the Transform and the anchored position into step
    // (whichever changed last wins). Called by GetScreenRect and the UI hook.
    void SyncWithTransform() const;
    // Part of the layout pass: given the anchor reference point in the parent's
    // space, syncs and returns the pivot's offset from the parent's pivot.
    Vector2 SyncPivot(Vector2 anchorRef) const;

    void Awake() override;

private:
    Vector2 sizeDelta_{100.0f, 100.0f};
    mutable Vector2 anchoredPosition_{0.0f, 0.0f};
    // The Transform's local position as the last sync left it: a different one
    // means someone moved the Transform since.
    mutable Vector2 syncedLocal_{0.0f, 0.0f};
    mutable bool synced_ = false;
    mutable bool anchoredDirty_ = false;
};

// Resolved placement of an object in screen space, for the renderer and the
// event system. `origin` is the pivot in screen pixels, `scale` the combined
// pixel scale per axis, `local` the element's rectangle relative to its pivot
// in canvas units.
struct UILayout {
    Vector2 origin;
    Vector2 scale{1.0f, 1.0f};
    Rect local;
    Rect screen;
};
UILayout ComputeUILayout(const GameObject* obj);
// One step of the layout: `obj` inside its parent's layout `parent`.
UILayout LayoutChild(const UILayout& parent, const GameObject* obj);
// The layout of a root canvas object (or of a top object under no canvas).
UILayout RootLayout(const GameObject* obj);

}  // namespace engine
