// Pointer events for the UI. Each frame, after input is read and before any
// Update, the event system hit-tests the pointer against raycast-target
// graphics on layer 5 ("UI"), topmost first (canvas sortingOrder, then
// hierarchy order: later siblings draw on top), and sends press, release and
// click to the nearest handler above the hit. A press and a release over the
// same handler click it, also within one frame (a tap).
#pragma once

#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace engine {

struct PointerEventData {
    Vector2 position;
    Vector2 pressPosition;
    GameObject* pointerPress = nullptr;  // handler that took the press
    GameObject* hit = nullptr;           // topmost graphic under the pointer
};

// Components that want pointer events implement these (multiple inheritance
// beside Behaviour).
struct IPointerDownHandler {
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& e) = 0;
};
struct IPointerUpHandler {
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& e) = 0;
};
struct IPointerClickHandler {
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& e) = 0;
};
struct IPointerEnterHandler {
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(const PointerEventData& e) = 0;
};
struct IPointerExitHandler {
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(const PointerEventData& e) = 0;
};
struct IDragHandler {
    virtual ~IDragHandler() = default;
    virtual void OnDrag(const PointerEventData& e) = 0;
};

class EventSystem : public Behaviour {
public:
    // The first enabled event system; null when the scene has none. Pointer
    // handling itself runs whether or not one exists, so prefer the null-safe
    // UI::IsPointerOverGameObject() in game code.
    static EventSystem*& current();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    bool IsPointerOverGameObject() const;
    // Touch form; there is one pointer, so the id does not matter.
    bool IsPointerOverGameObject(int pointerId) const;
    GameObject* currentSelectedGameObject() const;
    void SetSelectedGameObject(GameObject* obj);

    void FromJson(const Json& j, const PrefabContext& ctx);
};

}  // namespace engine
