// The back key (Escape, Backspace, a phone's back key) walked down a screen:
// the topmost open panel closes first; with none open the screen's own back
// step runs. Whatever answers marks the press used, so the host does not also
// ask the player whether to quit.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class BackKeyHandler : public Behaviour {
public:
    // Panels in the order they stack: a later one sits above an earlier one.
    // `close` runs instead of hiding the panel when given.
    void AddPanel(GameObject* panel, std::function<void()> close = nullptr);
    // The step when no panel is open; returns whether it used the press (false:
    // the press goes on to the host's quit question).
    std::function<bool()> otherwise;

    void Update() override;
    // The back step on its own (tests, the driver); true when something answered.
    bool Back();

private:
    struct Entry {
        Ref<GameObject> panel;
        std::function<void()> close;
    };
    std::vector<Entry> panels_;
};

}  // namespace engine
