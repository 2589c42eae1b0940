/*
 * Keeps the press, hover and value state of the controls and turns pointer events into clicks and
 * changes. The pointer handlers set the shared pressed_ and hovered_ flags, and the tint is worked
 * out from them on request, not stored. Loading has two stages: FromJson records values and named
 * objects, then Awake fetches the graphics. Slider and Toggle changes meet in a Set method that
 * drops non-changes, updates the visuals and then notifies.
 */
#include "engine/ui/selectable.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine {

namespace {
// The by-value fallback doubles as the output of Read, so whatever Read leaves untouched comes
// back as the caller's current colour.
Color ReadColor(const Json& j, const char* key, Color fallback) {
    Read(j, key, fallback);
    return fallback;
}
}  // namespace

// ---------------------------------------------------------------- Selectable

bool Selectable::IsInteractable() const {
    return interactable && ResolveCanvasGroups(gameObject).interactable;
}

Color Selectable::CurrentTint() const {
    // The order of the tests is the priority: disabled beats pressed, and pressed beats hovered.
    Color c = colors.normalColor;
    if (!IsInteractable())
        c = colors.disabledColor;
    else if (pressed_)
        c = colors.pressedColor;
    else if (hovered_)
        c = colors.highlightedColor;
    // The multiplier scales alpha as well, and nothing is clamped here: the default disabled tint
    // with multiplier 2 gives 1.56 for red, green and blue and 1.0 for alpha.
    float m = colors.colorMultiplier;
    return {c.r * m, c.g * m, c.b * m, c.a * m};
}

void Selectable::OnPointerDown(const PointerEventData&) {
    if (IsInteractable()) pressed_ = true;
}
void Selectable::OnPointerUp(const PointerEventData&) {
    // Clears without asking IsInteractable, so a control disabled in mid-press does not stay
    // pressed.
    pressed_ = false;
}
void Selectable::OnPointerEnter(const PointerEventData&) {
    // Recorded even while not interactable; the highlight then shows as soon as the control is
    // allowed again.
    hovered_ = true;
}
void Selectable::OnPointerExit(const PointerEventData&) {
    hovered_ = false;
}
void Selectable::Awake() {
    // A graphic already assigned wins, then the one on the object named by the template, then the
    // one on this object.
    if (!targetGraphic.get()) {
        GameObject* g = targetGraphicObj_.get();
        targetGraphic = (g ? g : gameObject)->GetComponent<Graphic>();
    }
}

void Selectable::OnDisable() {
    // The dispatcher skips disabled components, so the matching up or exit event may not arrive to
    // clear these.
    pressed_ = false;
    hovered_ = false;
}

void Selectable::FromJson(const Json& j, const PrefabContext& ctx) {
    Read(j, "interactable", interactable);
    auto it = j.find("colors");
    if (it != j.end() && it->is_object()) {
        colors.normalColor = ReadColor(*it, "normalColor", colors.normalColor);
        colors.highlightedColor = ReadColor(*it, "highlightedColor", colors.highlightedColor);
        colors.pressedColor = ReadColor(*it, "pressedColor", colors.pressedColor);
        colors.selectedColor = ReadColor(*it, "selectedColor", colors.selectedColor);
        colors.disabledColor = ReadColor(*it, "disabledColor", colors.disabledColor);
        Read(*it, "colorMultiplier", colors.colorMultiplier);
    }
    if (GameObject* g = ctx.ResolveMember(j, "targetGraphic")) targetGraphicObj_ = g;
}

// ---------------------------------------------------------------- Button

bool Button::Press() {
    // The checks sit here rather than in OnPointerClick, so a direct call obeys the same
    // conditions as a pointer click.
    if (!alive() || !isActiveAndEnabled() || !IsInteractable()) return false;
    onClick.Invoke();
    // A listener may have destroyed the button; its bindings die with it.
    if (!alive()) return true;
    std::vector<MessageBinding> bindings = bindings_;
    for (auto& b : bindings) {
        GameObject* target = b.target.get();
        if (!target) {
            Debug::LogWarning("Button '" + name() + "': the target of '" + b.method + "' is gone");
            continue;
        }
        if (!target->SendMessage(b.method, b.arg))
            Debug::LogWarning("Button '" + name() + "': '" + target->name + "' has no handler for '" +
                              b.method + "'");
    }
    // True means the click was accepted, even if a binding's target was gone or had no handler.
    return true;
}

void Button::OnPointerClick(const PointerEventData&) {
    Press();
}

void Button::FromJson(const Json& j, const PrefabContext& ctx) {
    Selectable::FromJson(j, ctx);
    auto it = j.find("onClick");
    if (it == j.end() || !it->is_array()) return;
    for (const Json& e : *it) {
        MessageBinding b;
        std::string path;
        if (!Read(e, "method", b.method) || b.method.empty()) {
            Debug::LogWarning("Button '" + name() + "': an onClick entry names no method");
            continue;
        }
        Read(e, "arg", b.arg);
        // Without a "target" key the message goes to the prefab root. A path that does not resolve
        // drops this entry, and the loop goes on with the next.
        GameObject* target = ctx.root;
        if (Read(e, "target", path)) target = ctx.Resolve(path);
        if (!target) {
            Debug::LogWarning("Button '" + name() + "': onClick target '" + path + "' not found");
            continue;
        }
        b.target = target;
        bindings_.push_back(std::move(b));
    }
}

// ---------------------------------------------------------------- Slider

float Slider::Clamp(float v) const {
    // The bounds may be given in reverse: min 10 and max 0 still clamp to 0..10.
    float lo = std::min(minValue_, maxValue_), hi = std::max(minValue_, maxValue_);
    v = Mathf::Clamp(v, lo, hi);
    // In the default rounding mode ties go to the even number, so 2.5 becomes 2 and 3.5 becomes 4.
    if (wholeNumbers_) v = std::nearbyint(v);
    return v;
}

void Slider::Set(float v, bool notify) {
    if (!std::isfinite(v)) {
        Debug::LogWarning("Slider '" + name() + "': ignored a value that is not a number");
        return;
    }
    float nv = Clamp(v);
    // Compared after clamping, so asking for 5 when the value already sits at a maximum of 1 is no
    // change and fires nothing.
    if (nv == value_) return;
    // Stored before the listeners run, so one that reads value() gets the new number.
    value_ = nv;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(value_);
}

void Slider::UpdateVisuals() {
    float t = normalizedValue();
    // The reversed directions count from the far end: RightToLeft at normalized 0.25 gives t =
    // 0.75, and the handle's anchors go to (0.75, 0.5).
    if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) t = 1 - t;
    if (Image* fill = fillImage.get()) fill->SetFillAmount(t);
    if (RectTransform* handle = handleRect.get()) {
        bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
        Vector2 a = vertical ? Vector2{0.5f, t} : Vector2{t, 0.5f};
        handle->SetAnchors(a, a);
        handle->SetAnchoredPosition({0, 0});
    }
}

void Slider::SetValue(float v) {
    Set(v, true);
}
void Slider::SetValueWithoutNotify(float v) {
    Set(v, false);
}

void Slider::SetMinValue(float v) {
    if (!std::isfinite(v) || v == minValue_) return;
    minValue_ = v;
    // Passes the current value through Set again: with max 10, raising the minimum to 5 moves a
    // value of 2 to 5 and fires the event.
    Set(value_, true);
}

void Slider::SetMaxValue(float v) {
    if (!std::isfinite(v) || v == maxValue_) return;
    maxValue_ = v;
    Set(value_, true);
}

void Slider::SetWholeNumbers(bool w) {
    if (w == wholeNumbers_) return;
    wholeNumbers_ = w;
    Set(value_, true);
}

float Slider::normalizedValue() const {
    // Equal bounds would divide by zero below. Reversed ones work, as both signs flip: min 10, max
    // 0, value 7.5 gives -2.5 / -10 = 0.25.
    if (minValue_ == maxValue_) return 0.0f;
    return Mathf::Clamp01((value_ - minValue_) / (maxValue_ - minValue_));
}

void Slider::SetNormalizedValue(float t) {
    if (!std::isfinite(t)) return;
    SetValue(minValue_ + (maxValue_ - minValue_) * Mathf::Clamp01(t));
}

// Measures the pointer along the track's screen rect, giving 0 when that side has no length.
// Positions past an end fall outside 0..1 and are clamped by SetNormalizedValue, so a drag beyond
// the track holds at its end.
void Slider::SetFromPointer(Vector2 p) {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) return;
    Rect r = rt->GetScreenRect();
    float t = 0;
    switch (direction) {
        case Direction::LeftToRight:
            t = r.width > 0 ? (p.x - r.x) / r.width : 0;
            break;
        case Direction::RightToLeft:
            t = r.width > 0 ? 1 - (p.x - r.x) / r.width : 0;
            break;
        case Direction::BottomToTop:
            t = r.height > 0 ? (p.y - r.y) / r.height : 0;
            break;
        case Direction::TopToBottom:
            t = r.height > 0 ? 1 - (p.y - r.y) / r.height : 0;
            break;
    }
    SetNormalizedValue(t);
}

void Slider::OnPointerDown(const PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (IsInteractable()) SetFromPointer(e.position);
}

void Slider::OnDrag(const PointerEventData& e) {
    // pressed_ is set only by an accepted press, and the second test stops a drag once the control
    // is disabled.
    if (pressed_ && IsInteractable()) SetFromPointer(e.position);
}

void Slider::FromJson(const Json& j, const PrefabContext& ctx) {
    Selectable::FromJson(j, ctx);
    float f;
    // The range is read before the value: with min 10 and max 30, a value of 20 would otherwise be
    // cut to the default maximum of 1.
    if (Read(j, "minValue", f) && std::isfinite(f)) minValue_ = f;
    if (Read(j, "maxValue", f) && std::isfinite(f)) maxValue_ = f;
    Read(j, "wholeNumbers", wholeNumbers_);
    value_ = Clamp(value_);
    if (Read(j, "value", f)) SetValueWithoutNotify(f);
    std::string d;
    if (Read(j, "direction", d)) {
        if (d == "RightToLeft")
            direction = Direction::RightToLeft;
        else if (d == "BottomToTop")
            direction = Direction::BottomToTop;
        else if (d == "TopToBottom")
            direction = Direction::TopToBottom;
        else
            direction = Direction::LeftToRight;
    }
}

// ---------------------------------------------------------------- Toggle

void Toggle::Set(bool on, bool notify) {
    if (on == isOn_) return;
    isOn_ = on;
    ShowGraphic();
    if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::ShowGraphic() {
    // Hides through alpha and leaves the graphic enabled, so an unchecked mark can still be a
    // raycast target.
    if (Graphic* g = graphic.get()) g->canvasAlpha = isOn_ ? 1.0f : 0.0f;
}

void Toggle::Awake() {
    Selectable::Awake();
    if (!graphic.get())
        if (GameObject* g = graphicObj_.get()) graphic = g->GetComponent<Graphic>();
    // Set skips unchanged states, so the initial state has to be shown here.
    ShowGraphic();
}

void Toggle::SetIsOn(bool on) {
    Set(on, true);
}
void Toggle::SetIsOnWithoutNotify(bool on) {
    Set(on, false);
}

void Toggle::OnPointerClick(const PointerEventData&) {
    if (isActiveAndEnabled() && IsInteractable()) SetIsOn(!isOn_);
}

void Toggle::FromJson(const Json& j, const PrefabContext& ctx) {
    Selectable::FromJson(j, ctx);
    if (GameObject* g = ctx.ResolveMember(j, "graphic")) graphicObj_ = g;
    Read(j, "isOn", isOn_);
}

}  // namespace engine
