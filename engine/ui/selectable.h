// Interactive controls: buttons, sliders and toggles.
#pragma once

#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_event.h"

namespace engine {

class Graphic;
class Image;
class RectTransform;

// Tints the renderer multiplies into the target graphic's colour.
struct ColorBlock {
    Color normalColor = Color::white();
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1.0f};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
    Color selectedColor{0.96f, 0.96f, 0.96f, 1.0f};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1.0f;
};

class Selectable : public Behaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerClickHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
public:
    bool interactable = true;
    ColorBlock colors;
    // The graphic that shows the state; null: the Graphic on this object.
    Ref<Graphic> targetGraphic;

    // Interactable itself and allowed by every canvas group above.
    bool IsInteractable() const;
    bool isPressed() const { return pressed_; }
    bool isHighlighted() const { return hovered_; }
    // The tint for the current state.
    Color CurrentTint() const;

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnPointerClick(const PointerEventData&) override {}
    void OnPointerEnter(const PointerEventData& e) override;
    void OnPointerExit(const PointerEventData& e) override;
    void Awake() override;
    void OnDisable() override;

    void FromJson(const Json& j, const PrefabContext& ctx);

protected:
    bool pressed_ = false;
    bool hovered_ = false;
    // Objects named by a template; their graphics are looked up on Awake, when
    // the whole tree has its components.
    Ref<GameObject> targetGraphicObj_;
};

// A click bound in a template: a message sent by name to a scene object.
struct MessageBinding {
    Ref<GameObject> target;
    std::string method;
    std::string arg;
};

class Button : public Selectable {
public:
    Event<> onClick;
    // Clicks as the event system does, if interactable. True if it clicked.
    bool Press();

    void OnPointerClick(const PointerEventData& e) override;
    void FromJson(const Json& j, const PrefabContext& ctx);

private:
    std::vector<MessageBinding> bindings_;
};

class Slider : public Selectable, public IDragHandler {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
    Direction direction = Direction::LeftToRight;
    Event<float> onValueChanged;

    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    bool wholeNumbers() const { return wholeNumbers_; }
    void SetMinValue(float v);
    void SetMaxValue(float v);
    void SetWholeNumbers(bool w);

    // Clamped to [min, max] and rounded when wholeNumbers; fires on change only.
    float value() const { return value_; }
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float t);

    void OnPointerDown(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void FromJson(const Json& j, const PrefabContext& ctx);

    // Kept in step with the value whenever it changes: a filled image's fill
    // amount, and a handle placed along the track.
    Ref<Image> fillImage;
    Ref<RectTransform> handleRect;
    void UpdateVisuals();

private:
    float Clamp(float v) const;
    void Set(float v, bool notify);
    void SetFromPointer(Vector2 screen);
    float minValue_ = 0.0f;
    float maxValue_ = 1.0f;
    bool wholeNumbers_ = false;
    float value_ = 0.0f;
};

class Toggle : public Selectable {
public:
    Event<bool> onValueChanged;
    // Shown while on (the check mark); may be null.
    Ref<Graphic> graphic;

    bool isOn() const { return isOn_; }
    // Fires onValueChanged only when the state changes.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);

    void OnPointerClick(const PointerEventData& e) override;
    void Awake() override;
    void FromJson(const Json& j, const PrefabContext& ctx);

private:
    void Set(bool on, bool notify);
    void ShowGraphic();
    bool isOn_ = true;
    Ref<GameObject> graphicObj_;
};

}  // namespace engine
