// Level selection: one button per level, named with its level number; the
// buttons of the levels reached (and playable in this build) can be tapped.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "game/session/scenes.h"

namespace engine {
class AudioSource;
class Button;
class Slider;
}  // namespace engine

namespace game {

class ZUV_LevelSelection : public engine::Behaviour {
public:
    // The first level selection created; null once its scene is gone.
    static ZUV_LevelSelection* Instance();

    Scenes PreviousScene = Scenes::MainMenu;
    Scenes NextScene = Scenes::GamePlay;
    bool Locked = true;
    int PlayableLevels = 6;
    engine::Ref<engine::GameObject> LoadingScreen;
    engine::Ref<engine::GameObject> LevelsPanel;
    engine::Ref<engine::Slider> FillBar;
    engine::Ref<engine::AudioSource> ButtonClick;
    std::vector<engine::Ref<engine::Button>> LevelButtons;

    // A level button's object name as a whole number: an optional sign and
    // decimal digits within int range, nothing else.
    static bool ParseLevelNumber(const std::string& name, int& out);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void CacheButtons();
    void LevelsInit();
    void PlayLevel(int level);
    void BackBtn();
    void AackBtn();
    void StartListener();
    void StopListener();

private:
    engine::Coroutine LoadLevelScene();
    std::shared_ptr<engine::AsyncOperation> async_;
};

}  // namespace game
