// Scrolls a long text inside its box: the mouse wheel over it, or a drag
// (mouse or finger). The text is drawn clipped to its box; the offset stays
// between the top and the last line.
#pragma once

#include "engine/core/object.h"
#include "engine/ui/event_system.h"

namespace engine {

class Text;

class ScrollText : public Behaviour, public IPointerDownHandler, public IDragHandler {
public:
    // Screen pixels per wheel notch, at a 1080-pixel-high screen.
    float pixelsPerNotch = 60;

    void Awake() override;
    void Update() override;
    void OnPointerDown(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;

    // Moves by `pixels` (positive: towards the end) within the text's length.
    void ScrollBy(float pixels);
    // How far the text can move: its laid-out height beyond the box.
    float maxOffset() const;

private:
    Text* text() const;
    float lastY_ = 0;
};

}  // namespace engine
