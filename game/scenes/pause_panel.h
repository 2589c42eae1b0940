// The pause panel of the battle scene: it requests its ads when it is shown
// ("pat") and hidden ("cpat"); the ad scheduler decides what they show.
#pragma once

#include "engine/core/object.h"

namespace engine {
class Transform;
}

namespace game {

class PausePanel : public engine::Behaviour {
public:
    void OnEnable() override;
    void OnDisable() override;
};

// Builds the panel "PauseMenu" under `canvas` (stretched over it) with a
// PausePanel and returns it, inactive. The battle scene's builder binds its
// buttons to the level controller: "ResumeBtn", "RetryBtn", "MainMenuBtn",
// "LevelSelectionBtn" (children of "Buttons", each with a text "Label").
engine::GameObject* BuildPausePanel(engine::Transform* canvas);

}  // namespace game
