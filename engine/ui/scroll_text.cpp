#include "engine/ui/scroll_text.h"

#include <algorithm>

#include "engine/core/input.h"
#include "engine/core/screen.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine {

Text* ScrollText::text() const {
    return gameObject ? gameObject->GetComponent<Text>() : nullptr;
}

void ScrollText::Awake() {
    if (Text* t = text()) {
        t->clipToRect = true;
        t->raycastTarget = true;  // the drag starts on the text
    }
}

float ScrollText::maxOffset() const {
    Text* t = text();
    if (!t) return 0;
    float box = ComputeUILayout(gameObject).screen.height;
    return std::max(0.0f, t->contentHeight - box);
}

void ScrollText::ScrollBy(float pixels) {
    Text* t = text();
    if (!t || !std::isfinite(pixels)) return;
    t->scrollOffset = std::clamp(t->scrollOffset + pixels, 0.0f, maxOffset());
}

void ScrollText::Update() {
    // The box may have shrunk (a resize) since the last frame.
    ScrollBy(0);
    float notches = Input::mouseScrollDelta();
    if (notches == 0) return;
    Vector3 p = Input::mousePosition();
    if (!ComputeUILayout(gameObject).screen.Contains({p.x, p.y})) return;
    float scale = static_cast<float>(Screen::height()) / 1080.0f;
    ScrollBy(-notches * pixelsPerNotch * scale);  // wheel away from the player: back up the text
}

void ScrollText::OnPointerDown(const PointerEventData& e) {
    lastY_ = e.position.y;
}

void ScrollText::OnDrag(const PointerEventData& e) {
    // Dragging up (y grows upwards) pulls the text up, towards its end.
    ScrollBy(e.position.y - lastY_);
    lastY_ = e.position.y;
}

}  // namespace engine
