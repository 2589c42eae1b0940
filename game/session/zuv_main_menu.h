// The main menu: play, sandbox, the epic store, sound, rating, the studio's
// pages and the progress reset. Which control calls what is wired by the
// scene's builder.
#pragma once

#include <memory>
#include <string>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "game/session/graphics_settings.h"
#include "game/session/scenes.h"

namespace engine {
class Slider;
}

namespace game {

class ZUV_MainMenu : public engine::Behaviour {
public:
    Scenes NextScene = Scenes::LevelSelection;
    engine::Ref<engine::GameObject> HelpScreen;
    engine::Ref<engine::GameObject> ExitDialogue;
    engine::Ref<engine::GameObject> LoadingScreen;
    engine::Ref<engine::Slider> FillBar;
    engine::Ref<game::GraphicsSettings> GraphicsSettings;
    std::string FacebookUrl;
    std::string YoutubeUrl;
    engine::Ref<engine::GameObject> SoundOn;
    engine::Ref<engine::GameObject> SoundOf;
    bool LoadingSequence = false;
    std::shared_ptr<engine::AsyncOperation> async;

    void Start() override;

    void PlayBtn();
    void SandboxMode();
    void EpicSelection();
    void ShowRateUs();
    void Facebook();
    void Youtube();
    void SoundOff(bool sound);
    void ActiveOtherSoundButton(engine::GameObject* button);
    void DeActiveOtherSoundButton(engine::GameObject* button);
    void StartListener();
    void StopListener();
    void ShowBanner();
    void HideBanner();
    void ResetSaveData();

private:
    // Quality step and sound as the save record has them, with the sound
    // buttons in step.
    void ApplySavedSettings();
    engine::Coroutine LoadingRoutine(std::string scene);
};

}  // namespace game
