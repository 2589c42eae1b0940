/*
 * Clears any leftover time scale and audio pause, and sets up the session before the saved sound
 * flag is read; the scene change waits in a coroutine.
 */
#include "game/session/zuv_splash_screen.h"

#include "engine/audio/audio.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "game/session/front_end_session.h"
#include "game/session/save_data.h"

namespace game {

void ZUV_SplashScreen::Start() {
    engine::Time::timeScale() = 1;
    SetAudioOutputPaused(false);
    InitializeFrontEndSessionIfNeeded();
    if (SaveData::Current().Sound)
        StartListener();
    else
        StopListener();
    engine::StartCoroutine(this, LoadNextScene());
}

engine::Coroutine ZUV_SplashScreen::LoadNextScene() {
    co_await engine::WaitForSeconds(WaitTime);
    engine::SceneManager::LoadScene(ToString(NextScene));
}

void ZUV_SplashScreen::StopListener() {
    if (auto* l = listener.get()) l->SetEnabled(false);
}

// Sound is switched on the listener component here, whereas the main menu pauses the whole output.
void ZUV_SplashScreen::StartListener() {
    if (auto* l = listener.get()) l->SetEnabled(true);
}

}  // namespace game
