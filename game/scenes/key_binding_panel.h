// The settings' key and UI scale panel: each rebindable key with the key it
// is on now (named as the player's layout names it), click one and press the
// new key to move it; defaults back with one button; the UI scale in steps of
// 10 %. The bindings and the scale are stored settings.
#pragma once

#include <string>

#include "engine/core/input.h"
#include "engine/core/object.h"

namespace engine {
class Text;
}

namespace game {

class KeyBindingPanel : public engine::Behaviour {
public:
    // The key waiting for a new place, or None.
    engine::KeyCode waiting = engine::KeyCode::None;

    void StartRebind(engine::KeyCode key);
    void ResetToDefaults();
    void StepUiScale(int steps);
    // Shows the keys and the scale as they are now.
    void Refresh();
    void Update() override;
    // Over the settings' own controls, which are built after it.
    void OnEnable() override;
    // A back press while waiting cancels the wait, not the panel.
    void OnDisable() override { waiting = engine::KeyCode::None; }
};

// Builds the panel (hidden) under `parent`; `back` closes it.
engine::GameObject* BuildKeyBindingPanel(engine::Transform* parent);

}  // namespace game
