// The splash screen: starts the session, applies the saved sound setting and
// moves on to the main menu after a short wait.
#pragma once

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/session/scenes.h"

namespace engine {
class AudioListener;
}

namespace game {

class ZUV_SplashScreen : public engine::Behaviour {
public:
    Scenes NextScene = Scenes::MainMenu;
    float WaitTime = 3.0f;
    engine::Ref<engine::AudioListener> listener;

    void Start() override;
    void StopListener();
    void StartListener();

private:
    engine::Coroutine LoadNextScene();
};

}  // namespace game
