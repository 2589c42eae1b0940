/*
 * Works out where UI objects lie on the screen and keeps each RectTransform's anchored position in
 * step with its Transform. ComputeUILayout climbs from an object to its root canvas, then lays out
 * the chain from the top down, each UILayout serving as the parent frame of the next. In a frame,
 * origin is the pivot in screen pixels, scale converts local units to pixels, and local is the
 * rectangle measured from the pivot. Layouts are not cached: getters such as size() recompute the
 * chain, and may write to the Transforms in it through SyncPivot.
 */
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <vector>

#include "engine/core/screen.h"
#include "engine/ui/canvas.h"

namespace engine {

namespace {

Vector2 Mul(Vector2 a, Vector2 b) {
    return {a.x * b.x, a.y * b.y};
}
Vector2 LerpV(Vector2 a, Vector2 b, Vector2 t) {
    return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y};
}
Vector2 XY(Vector3 v) {
    return {v.x, v.y};
}

Rect ToScreen(Vector2 origin, Vector2 scale, const Rect& local) {
    float x0 = origin.x + scale.x * local.x;
    float x1 = origin.x + scale.x * (local.x + local.width);
    float y0 = origin.y + scale.y * local.y;
    float y1 = origin.y + scale.y * (local.y + local.height);
    // A negative scale swaps the edges, so they are sorted here: origin 100, scale -2 and local x
    // from 0 to 10 give edges 100 and 80, stored as x 80, width 20.
    return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
}

Canvas* RootCanvasOn(const GameObject* g) {
    auto* c = g->GetComponent<Canvas>();
    // A canvas nested under another does not count, so it is laid out like an ordinary child and
    // starts no frame of its own.
    return c && c->isRootCanvas() ? c : nullptr;
}

// The frame a root canvas lays its children in; it also poses the canvas's
// Transform so that world positions of UI elements are screen pixels.
UILayout CanvasFrame(Canvas* canvas) {
    float sf = canvas->scaleFactor();
    float w = static_cast<float>(std::max(Screen::width(), 0));
    float h = static_cast<float>(std::max(Screen::height(), 0));
    UILayout f;
    f.origin = {w * 0.5f, h * 0.5f};
    f.scale = {sf, sf};
    // The screen size in canvas units, centred on the origin: a 1920x1080 screen at scale 2 gives
    // origin (960, 540) and local (-480, -270, 960, 540).
    f.local = {-w / sf * 0.5f, -h / sf * 0.5f, w / sf, h / sf};
    f.screen = {0, 0, w, h};
    Transform* t = canvas->transform();
    // Only a Transform without a parent is posed, because only there are local values also world
    // values. The comparisons below avoid writing an unchanged pose on every layout.
    if (t && !t->parent()) {
        Vector3 pos{f.origin.x, f.origin.y, 0};
        Vector3 scale{sf, sf, sf};
        if (!(t->localPosition() == pos)) t->SetLocalPosition(pos);
        if (!(t->localScale() == scale)) t->SetLocalScale(scale);
    }
    return f;
}

UILayout ScreenFrame() {
    float w = static_cast<float>(std::max(Screen::width(), 0));
    float h = static_cast<float>(std::max(Screen::height(), 0));
    UILayout f;
    // Used when no root canvas is found. The origin is the screen's (0, 0) corner, unlike a canvas
    // frame, which starts at the centre.
    f.origin = {0, 0};
    f.local = {0, 0, w, h};
    f.screen = f.local;
    return f;
}

}  // namespace

// Lays `obj` out inside `parent`; syncs its RectTransform with its Transform.
UILayout LayoutChild(const UILayout& parent, const GameObject* obj) {
    Transform* t = obj->transform;
    UILayout f;
    auto* rt = obj->GetComponent<RectTransform>();
    if (!rt) {
        // A plain object passes its parent's rectangle on, moved and scaled.
        f.origin = parent.origin + Mul(parent.scale, XY(t->localPosition()));
        f.scale = Mul(parent.scale, XY(t->localScale()));
        f.local = parent.local;
        f.screen = ToScreen(f.origin, f.scale, f.local);
        return f;
    }
    const Rect& r = parent.local;
    Vector2 rmin{r.x, r.y}, rsize{r.width, r.height};
    // Anchors are fractions of the parent's rectangle. With a parent running from x -480 and 960
    // wide, anchors 0.25 and 0.75 land at -240 and 240.
    Vector2 amin = rmin + Mul(rt->anchorMin, rsize);
    Vector2 amax = rmin + Mul(rt->anchorMax, rsize);
    Vector2 anchorRef = LerpV(amin, amax, rt->pivot);
    // sizeDelta is added to the span between the anchors: a span of 480 with a sizeDelta of -20
    // gives 460. When both anchors coincide, the span is 0 and sizeDelta is the size itself.
    Vector2 size = (amax - amin) + rt->sizeDelta();

    // Whichever of the two changed last wins.
    Vector2 local = rt->SyncPivot(anchorRef);
    f.origin = parent.origin + Mul(parent.scale, local);
    f.scale = Mul(parent.scale, XY(t->localScale()));
    // Measured from the pivot: width 460 with pivot 0.5 starts at -230.
    f.local = {-rt->pivot.x * size.x, -rt->pivot.y * size.y, size.x, size.y};
    f.screen = ToScreen(f.origin, f.scale, f.local);
    return f;
}

UILayout RootLayout(const GameObject* obj) {
    if (auto* c = RootCanvasOn(obj)) return CanvasFrame(c);
    return LayoutChild(ScreenFrame(), obj);
}

UILayout ComputeUILayout(const GameObject* obj) {
    if (!obj) return {};
    // Chain from the object up to its root canvas (or the top of the tree).
    std::vector<const GameObject*> chain;
    for (const Transform* t = obj->transform; t; t = t->parent()) {
        chain.push_back(t->gameObject);
        // The canvas itself is included in the chain, and whatever lies above it has no influence
        // on the layout.
        if (RootCanvasOn(t->gameObject)) break;
    }
    UILayout f = RootLayout(chain.back());
    // The last entry was already laid out by RootLayout. For a chain of three, i takes the values
    // 1 and 0; for a single entry the loop does not run.
    for (size_t i = chain.size() - 1; i-- > 0;) f = LayoutChild(f, chain[i]);
    return f;
}

// ---------------------------------------------------------------- RectTransform

Vector2 RectTransform::SyncPivot(Vector2 anchorRef) const {
    Transform* t = transform();
    if (!t) return anchorRef + anchoredPosition_;
    Vector3 lp = t->localPosition();
    // The Transform wins only after an earlier sync, with no anchored position waiting to be
    // applied, and when x or y differs from the recorded value. Recorded x 10, a tween to 25 and
    // anchorRef 5 give an anchored x of 20.
    if (synced_ && !anchoredDirty_ && (lp.x != syncedLocal_.x || lp.y != syncedLocal_.y)) {
        // Someone moved the Transform (a tween, game code): take it over.
        anchoredPosition_ = Vector2{lp.x, lp.y} - anchorRef;
    } else {
        Vector2 want = anchorRef + anchoredPosition_;
        // Also runs when the parent's rectangle has moved the anchors: the anchored position stays
        // and the Transform follows. z is not part of the layout and is kept.
        if (lp.x != want.x || lp.y != want.y) t->SetLocalPosition({want.x, want.y, lp.z});
    }
    Vector3 now = t->localPosition();
    // Read back from the Transform, so the next comparison uses the value it really holds.
    syncedLocal_ = {now.x, now.y};
    synced_ = true;
    anchoredDirty_ = false;
    return syncedLocal_;
}

void RectTransform::SyncWithTransform() const {
    // The returned layout is dropped on purpose; the call is made for SyncPivot, which runs on
    // each RectTransform laid out along the chain.
    if (gameObject) ComputeUILayout(gameObject);
}

Vector2 RectTransform::anchoredPosition() const {
    SyncWithTransform();
    return anchoredPosition_;
}

void RectTransform::SetAnchoredPosition(Vector2 p) {
    SyncWithTransform();
    anchoredPosition_ = p;
    // Marks p as the newer value, so the sync below writes it to the Transform instead of reading
    // the old position back.
    anchoredDirty_ = true;
    SyncWithTransform();
}

Vector2 RectTransform::offsetMin() const {
    Vector2 ap = anchoredPosition();
    return ap - Vector2{sizeDelta_.x * pivot.x, sizeDelta_.y * pivot.y};
}

Vector2 RectTransform::offsetMax() const {
    Vector2 ap = anchoredPosition();
    return ap + Vector2{sizeDelta_.x * (1 - pivot.x), sizeDelta_.y * (1 - pivot.y)};
}

void RectTransform::SetOffsetMin(Vector2 v) {
    // offsetMin() also syncs, so anchoredPosition_ below already includes a move made through the
    // Transform.
    Vector2 d = v - offsetMin();
    sizeDelta_ = sizeDelta_ - d;
    // The pivot shift keeps the opposite corner in place. With pivot 0.25, sizeDelta 100 and
    // position 0, the offsets are -25 and 75; setting the minimum to -15 gives size 90 and
    // position 7.5, and the maximum is still 75.
    SetAnchoredPosition(anchoredPosition_ + Vector2{d.x * (1 - pivot.x), d.y * (1 - pivot.y)});
}

void RectTransform::SetOffsetMax(Vector2 v) {
    Vector2 d = v - offsetMax();
    sizeDelta_ = sizeDelta_ + d;
    // Mirrors SetOffsetMin: the position moves by the pivot's share of the change, which leaves
    // the minimum corner where it was.
    SetAnchoredPosition(anchoredPosition_ + Vector2{d.x * pivot.x, d.y * pivot.y});
}

void RectTransform::Stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta_ = {0, 0};
    SetAnchoredPosition({0, 0});
}

Vector2 RectTransform::size() const {
    // Without an owning object there is no parent to measure against, so sizeDelta is returned
    // without any anchor span.
    if (!gameObject) return sizeDelta_;
    UILayout f = ComputeUILayout(gameObject);
    return {f.local.width, f.local.height};
}

Rect RectTransform::GetScreenRect() const {
    if (!gameObject) return {};
    return ComputeUILayout(gameObject).screen;
}

Vector2 RectTransform::GetScreenCenter() const {
    Rect r = GetScreenRect();
    return {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
}

Canvas* RectTransform::GetCanvas() const {
    for (const Transform* t = transform(); t; t = t->parent())
        if (auto* c = RootCanvasOn(t->gameObject)) return c;
    return nullptr;
}

void RectTransform::Awake() {
    // Start from the Transform as it stands, unless a template set the layout.
    if (Transform* t = transform(); t && !anchoredDirty_ && !synced_) {
        syncedLocal_ = {t->localPosition().x, t->localPosition().y};
        synced_ = true;
    }
}

void RectTransform::FromJson(const Json& j, const PrefabContext&) {
    // The fields are written directly and no layout runs while the template is being read.
    // anchoredDirty_ makes the next sync push the result to the Transform.
    Read(j, "anchorMin", anchorMin);
    Read(j, "anchorMax", anchorMax);
    Read(j, "pivot", pivot);
    Read(j, "sizeDelta", sizeDelta_);
    bool stretch = false;
    if (Read(j, "stretch", stretch) && stretch) {
        anchorMin = {0, 0};
        anchorMax = {1, 1};
        sizeDelta_ = {0, 0};
        anchoredDirty_ = true;
    }
    Vector2 v;
    if (Read(j, "anchoredPosition", v)) {
        anchoredPosition_ = v;
        anchoredDirty_ = true;
    }
    // Offsets are applied after anchors and size, as the editor does.
    if (Read(j, "offsetMin", v)) {
        // Calculated from the fields, because offsetMin() would run a layout on a half-read
        // template.
        Vector2 cur = anchoredPosition_ - Vector2{sizeDelta_.x * pivot.x, sizeDelta_.y * pivot.y};
        Vector2 d = v - cur;
        sizeDelta_ = sizeDelta_ - d;
        anchoredPosition_ = anchoredPosition_ + Vector2{d.x * (1 - pivot.x), d.y * (1 - pivot.y)};
        anchoredDirty_ = true;
    }
    if (Read(j, "offsetMax", v)) {
        // Uses the size and position already changed by "offsetMin". From zero with pivot 0.5,
        // offsets 10 and -10 first give size -10 and position 5, then size -20 and position 0: an
        // inset of 10 on both sides.
        Vector2 cur = anchoredPosition_ + Vector2{sizeDelta_.x * (1 - pivot.x), sizeDelta_.y * (1 - pivot.y)};
        Vector2 d = v - cur;
        sizeDelta_ = sizeDelta_ + d;
        anchoredPosition_ = anchoredPosition_ + Vector2{d.x * pivot.x, d.y * pivot.y};
        anchoredDirty_ = true;
    }
}

}  // namespace engine
