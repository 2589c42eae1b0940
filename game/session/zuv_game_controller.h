// The level controller of the battle scene: opens the level (content, player
// slots, objective, countdown, audio and graphics settings), then judges the
// end of it (rewards, result sound, result screens) and runs the result and
// pause screen buttons and the rewarded offers. Lives on the object named
// "ZUV_GameController", tagged "GameController".
#pragma once

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/session/level_records.h"
#include "game/session/scenes.h"

namespace engine {
class PostProcessVolume;
}

namespace game {

class GraphicsSettings;

class ZUV_GameController : public engine::Behaviour {
public:
    // The first live controller; null when the scene has none.
    static ZUV_GameController* Instance();

    Scenes PreviousScene = Scenes::SplashScreen;
    Scenes NextScene = Scenes::SplashScreen;
    std::vector<Player_Attributes> Players;
    Game_Dialogues Game_Elements;
    SFX_Objects SFX_Elements;
    int PlayableLevels = 6;
    std::vector<Level_Data> Levels;
    bool ReasonBased = false;
    std::vector<GameOver> States;
    float GameWinDelay = 0;
    float GameLooseDelay = 0;
    engine::Ref<engine::GameObject> LevelEnd;
    engine::Ref<engine::GameObject> Sandbox;
    engine::Ref<engine::GameObject> PlayerMain;
    engine::Ref<engine::GameObject> AudioSource_Parent;
    engine::Ref<engine::GameObject> FX_AudioSource;
    int minutes = 0;
    int seconds = 0;
    std::string time;  // empty stands for null
    int currentLevel = 0;
    int currentPlayer = 0;
    int FinishCount = 0;
    bool isTimerEnabled = false;
    bool TimerPaused = false;
    engine::Ref<game::GraphicsSettings> GraphicsSettings;
    engine::Ref<engine::PostProcessVolume> effectMainCamera;
    engine::Ref<engine::PostProcessVolume> effectActionCamera;
    float LevelTime = 0;
    int reward = 0;
    float TimePerct = 0;
    int RewardCount_win = 0;
    int RewardCount_fail = 0;
    engine::Ref<engine::Text> RewardText_win;
    engine::Ref<engine::Text> RewardText_fail;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // --- set-up half ---
    void ShowInstruction();
    void SwitchPlayer(int PlayerIndex, bool isActive);
    void PauseGame();
    void ResumeGame();
    void StopListener();
    void StartListener();
    void ActivateFinishPoint();
    void GameTimer();

    // --- results half ---
    void OnLevelCheck(int reasonIndex);
    void RetryLevel();
    void NextLevel();
    void MainMenu();
    void LevelSelection();
    void LoadPlayerShop();
    void ThreeTimesDouble();
    void ZhiYuan();
    void ZhiYuan2();
    void FreeAddGemByAD();

    // The current level's entry; null (without a log line) when `currentLevel`
    // is outside the table.
    const Level_Data* CurrentLevelData() const;
    // The whole percentage of the countdown left, as the reward step sees it.
    int WholeTimePercentage();
    // True when the opening found the level outside the table and went back to
    // level selection.
    bool levelRejected() const { return levelRejected_; }

private:
    void OpenLevel();
    void InitializeGame();
    void InitializeLevel();
    void SpawnPlayers();
    void ActivateLevel();
    void SetPlayerPosition(engine::GameObject* Player, engine::Transform* Position);
    void DeactivatePlayer(int PlayerIndex, bool isActive);
    void SwitchControls();
    void ActivatePlayer(int PlayerIndex);
    void InitializeAudio(engine::GameObject* obj, const std::string& name);
    void ApplySettings();

    void WinPath();
    void FailurePath(int reasonIndex);
    void SetGameOverReason(int reasonIndex);
    void GiveRewards();
    void GiveRewardsFail();
    void CalculateRewardAmount(int index);
    void CalculateRewardAmountFail(int index);
    void CalculateReward(int index, bool win);
    void DisableAudio();
    void PlayResultSound(engine::AudioClip* clip);
    engine::Coroutine OnLevelStatus();
    void UpdateLevel();
    void SaveGrantedGems(int gemsBefore);
    static void RequestAd(const std::string& code);
    static void Show(const engine::Ref<engine::GameObject>& obj, bool shown);

    bool levelRejected_ = false;
};

}  // namespace game
