// Longer than most files: the level controller is one component holding every
// rule of a level's course (objectives, timer, win and loss, rewards, the
// buttons of the result panels), which read and write the same state.
#include "game/session/zuv_game_controller.h"

#include <climits>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/renderer.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "game/ads/ad_scheduler.h"
#include "game/ads/reward_hooks.h"
#include "game/ads/sdk_manager.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"
#include "game/session/graphics_settings.h"
#include "game/session/save_data.h"

namespace game {

using engine::Debug::Log;
using engine::Debug::LogError;
using engine::Debug::LogWarning;

namespace {

// The slot sits in the current engine context instead of a static variable, so it belongs to that
// context. The local struct gives it a type of its own to be looked up by.
engine::Ref<ZUV_GameController>& Registered() {
    struct RegisteredPart {
        engine::Ref<ZUV_GameController> ref{};
    };
    return engine::Context::Current().Part<RegisteredPart>().ref;
}

// Gem balances are ints in the save file; a long run of rewards must not wrap.
std::string TwoDigits(int v) {
    // Pads on the left and never cuts: 7 becomes "07", while 125 stays "125". GameTimer clamps its
    // value to 0 or more first, so no minus sign takes up one of the two places.
    std::string s = std::to_string(v);
    return s.size() < 2 ? std::string(2 - s.size(), '0') + s : s;
}

// The search goes on behind the inserted text, so a replacement that contains the searched word is
// not replaced again. The searched word must not be empty, because an empty match is found at
// every position and the loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void SetText(const engine::Ref<engine::Text>& label, const std::string& text) {
    if (auto* t = label.get()) t->text = text;
}

// The three values change together, so that a control group made invisible also stops reacting and
// no longer catches touches meant for what lies beneath it.
void SetGroup(engine::CanvasGroup* group, bool on) {
    if (!group) return;
    group->alpha = on ? 1.0f : 0.0f;
    group->interactable = on;
    group->blocksRaycasts = on;
}

// The reward actions run after the video, possibly in another scene: they
// capture values, never the controller.
void RewardByVideo(const std::string& videoState, int levelnum = -1) {
    AdScheduler* ads = AdScheduler::Instance();
    if (!ads) {
        LogWarning("ZUV_GameController: no ad scheduler; the rewarded offer \"" + videoState +
                   "\" is unavailable");
        return;
    }
    // The manager is looked up when the callback runs, not when the video is requested. GetReward
    // takes no arguments, so the offer's state and level are written to the manager before the
    // call. The default level of -1 leaves the manager's levelnum as it was.
    ads->ShowAD("video", [videoState, levelnum] {
        SDKManager* sdk = SDKManager::GetInstance();
        if (!sdk) return;
        if (levelnum >= 0) sdk->levelnum = levelnum;
        sdk->videoState = videoState;
        sdk->GetReward();
    });
}

void ReloadActiveScene() {
    engine::Scene active = engine::SceneManager::GetActiveScene();
    const auto& list = engine::SceneManager::BuildList();
    if (active.buildIndex >= 0 && active.buildIndex < static_cast<int>(list.size()))
        engine::SceneManager::LoadScene(active.buildIndex);
    else
        engine::SceneManager::LoadScene(active.name);  // a scene outside the build list reloads by name
}

}  // namespace

ZUV_GameController* ZUV_GameController::Instance() {
    return Registered().get();
}

// The first live controller keeps the slot; a second one in the scene does not replace it.
void ZUV_GameController::Awake() {
    if (!Registered().get()) Registered() = this;
}

// Only the registered controller clears the slot, so destroying a duplicate leaves Instance()
// pointing at the first one.
void ZUV_GameController::OnDestroy() {
    if (Registered().get() == this) Registered() = nullptr;
}

void ZUV_GameController::Show(const engine::Ref<engine::GameObject>& obj, bool shown) {
    if (auto* g = obj.get()) g->SetActive(shown);
}

void ZUV_GameController::RequestAd(const std::string& code) {
    if (AdScheduler* ads = AdScheduler::Instance())
        ads->ShowAD(code, nullptr);
    else
        LogWarning("ZUV_GameController: no ad scheduler for the placement \"" + code + "\"");
}

// Level numbers start at 1 and the table at 0: level 3 reads Levels[2]. Level 0 and numbers past
// the end give null, which callers have to check before use.
const Level_Data* ZUV_GameController::CurrentLevelData() const {
    if (currentLevel < 1 || currentLevel > static_cast<int>(Levels.size())) return nullptr;
    return &Levels[static_cast<size_t>(currentLevel - 1)];
}

// ------------------------------------------------------------------ opening

void ZUV_GameController::Start() {
    OpenLevel();
}

// Opens the level chosen in GameManager. The order matters: the save is loaded before the settings
// are read from it, and the level's objects, objective count and time are set before the countdown
// is scheduled.
void ZUV_GameController::OpenLevel() {
    GameManager& gm = GameManager::Instance();
    // GameManager carries its values from scene to scene, so a "Loose" from the previous run would
    // make the timer and OnLevelCheck treat the new level as lost already.
    gm.GameStatus.clear();
    // PauseGame sets the scale to 0; a scene opened from the pause screen would otherwise start
    // frozen.
    engine::Time::timeScale() = 1;
    StartListener();
    currentLevel = gm.CurrentLevel;
    currentPlayer = gm.CurrentPlayer;
    const Level_Data* level = CurrentLevelData();
    if (!level) {
        // Never index the table with a level it does not hold.
        LogError("ZUV_GameController: level " + std::to_string(currentLevel) +
                 " is not in the level table (1 to " + std::to_string(Levels.size()) + ") !");
        // The sandbox needs no table entry and carries on with a null level. Any other mode stops
        // here, which is why the branch below may use the level without a null check.
        if (!gm.Sandbox) {
            levelRejected_ = true;
            engine::SceneManager::LoadScene(ToString(Scenes::LevelSelection));
            return;
        }
    }
    isTimerEnabled = level && level->isTimeBased;
    Show(Game_Elements.Timer, isTimerEnabled);
    if (!gm.Initialized) InitializeGame();
    if (gm.Sandbox) {
        Show(LevelEnd, false);
        Show(Sandbox, true);
    } else {
        // InitializeLevel hides every player and finish point, so it has to come before the steps
        // that show the chosen ones. ActivateLevel then sets the objective count and LevelTime,
        // which the finish point and timer steps build on.
        InitializeLevel();
        SpawnPlayers();
        ActivateLevel();
        if (!level->Objectives.empty()) ActivateFinishPoint();
        Show(LevelEnd, true);
        Show(Sandbox, false);
        if (isTimerEnabled)
            InvokeRepeating(
                "GameTimer", [this] { GameTimer(); }, 0.0f, 1.0f);
    }
    // StartListener above has already switched the sound on; this puts the player's saved choice
    // back in force, so it must follow InitializeGame, which loads the save.
    ApplySettings();
    InitializeAudio(nullptr, "FX_AudioSource");
    // InitializeAudio returns nothing, so the object it has just created is fetched by the name it
    // was given.
    FX_AudioSource = engine::GameObject::Find("FX_AudioSource");
}

void ZUV_GameController::ApplySettings() {
    const SaveData& save = SaveData::Current();
    if (save.Sound)
        StartListener();
    else
        StopListener();
    if (auto* gs = GraphicsSettings.get())
        gs->value(save.qualitysetting);
    else
        LogWarning(
            "ZUV_GameController: no GraphicsSettings assigned in the inspector; quality left as it is");
    if (auto* fx = effectMainCamera.get()) fx->SetEnabled(save.Postprocessing);
    if (auto* fx = effectActionCamera.get()) fx->SetEnabled(save.Postprocessing);
}

// In the sandbox the label is rewritten on each frame, so any other text put there lasts no longer
// than until the next update.
void ZUV_GameController::Update() {
    if (GameManager::Instance().Sandbox) SetText(Game_Elements.InstructionText, "沙盒模式");
}

// Runs while GameManager is not yet marked as initialized. A fresh SaveData is put in place before
// the load, and the mark set at the end keeps later level openings from replacing the live save.
void ZUV_GameController::InitializeGame() {
    SaveData::Instance() = std::make_shared<SaveData>();
    ZUV_SaveLoad::LoadProgress();
    GameMeta::InitializeMetaList();
    GameManager::Instance().Initialized = true;
}

void ZUV_GameController::InitializeLevel() {
    engine::Time::timeScale() = 1;
    for (auto* obj : {&Game_Elements.LevelComplete, &Game_Elements.FinalComplete, &Game_Elements.LevelFailed,
                      &Game_Elements.GameExit, &Game_Elements.LoadingScreen, &Game_Elements.PauseMenu,
                      &Game_Elements.HelpScreen})
        Show(*obj, false);
    // Everyone starts hidden with dead controls; SwitchPlayer later brings back the one player in
    // use.
    for (Player_Attributes& p : Players) {
        Show(p.PlayerObject, false);
        SetGroup(p.PlayerControls.get(), false);
    }
    if (Players.empty()) LogError("No Players have been assigned in the inspector !");
    const Level_Data* level = CurrentLevelData();
    if (!level) return;
    for (size_t n = 0; n < level->Objectives.size(); ++n) {
        const Objectives_Info& o = level->Objectives[n];
        Show(o.FinishPoint, false);
        if (o.Instruction.empty())
            LogWarning("Please write insctruction for Level->" +
                       std::to_string(GameManager::Instance().CurrentLevel) + " Objective->" +
                       std::to_string(n + 1) + " in the inspector !");
    }
    if (level->Objectives.empty()) LogError("No Objectives have been defined in the inspector !");
    // The player placement helper serves for items too. An entry that lacks its item or its spawn
    // point is skipped there without a log line.
    for (const ItemSpawner& item : level->Items) SetPlayerPosition(item.Item.get(), item.SpawnPoint.get());
    if (level->GiveReward && level->RewardLevels.empty())
        LogError("No Rewards have been defined in the inspector !");
}

// Chooses who stands at the primary spawn point. With SessionStatus 1, which level selection sets,
// it is the player's chosen slot, counted from 1; otherwise it is the level's own PlayerIndex,
// counted from 0. Secondary players are placed afterwards.
void ZUV_GameController::SpawnPlayers() {
    const Level_Data* level = CurrentLevelData();
    const int P = static_cast<int>(Players.size());
    if (!level || P == 0) return;
    // Slot 3 with two players gives 2 >= 2 and ends the whole step, secondary spawns included.
    if (currentPlayer - 1 >= P) {
        LogError("Player->" + std::to_string(currentPlayer) + " has not been assigned in the inspector !");
        return;
    }
    const PlayerSpawn& primary = level->PrimaryPlayer;
    const int k = primary.PlayerIndex;
    if (k < 0 || k >= P) {
        LogError("Player at Index->" + std::to_string(k) + " has not been assigned in the inspector !");
    } else if (GameManager::Instance().SessionStatus == 1) {
        int chosen = currentPlayer - 1;
        if (chosen < 0) {
            // A slot number below 1 names no slot; never index the slots with it.
            LogError("Player->" + std::to_string(currentPlayer) +
                     " has not been assigned in the inspector !");
        } else {
            SetPlayerPosition(Players[static_cast<size_t>(chosen)].PlayerObject.get(),
                              primary.SpawnPoint.get());
            // From here on currentPlayer holds an index counted from 0, no longer the slot number
            // counted from 1 that GameManager supplied: slot 2 becomes index 1.
            SwitchPlayer(chosen, true);
        }
    } else {
        SetPlayerPosition(Players[static_cast<size_t>(k)].PlayerObject.get(), primary.SpawnPoint.get());
        SwitchPlayer(k, true);
    }
    if (!level->EnableSecondarySpawns) return;
    if (level->SecondaryPlayers.empty()) {
        LogWarning("You have not specified any secondary players for Level->" + std::to_string(currentLevel));
        return;
    }
    // Secondary players are only moved into place. They stay hidden, as InitializeLevel left them,
    // until something such as SwitchPlayer shows them.
    for (const PlayerSpawn& s : level->SecondaryPlayers) {
        if (s.PlayerIndex == primary.PlayerIndex)
            LogError("Secondary player at Index->" + std::to_string(s.PlayerIndex) +
                     " already specified as primary !");
        else if (s.PlayerIndex >= 0 && s.PlayerIndex < P)
            SetPlayerPosition(Players[static_cast<size_t>(s.PlayerIndex)].PlayerObject.get(),
                              s.SpawnPoint.get());
        else
            LogError("Player at Index->" + std::to_string(s.PlayerIndex) +
                     " has not been assigned in the inspector !");
    }
}

void ZUV_GameController::SetPlayerPosition(engine::GameObject* Player, engine::Transform* Position) {
    if (!Player || !Position) return;
    Player->transform->SetPositionAndRotation(Position->position(), Position->rotation());
}

// Takes an index counted from 0. With isActive true the player in use until now is hidden; with
// false it stays visible and only loses its controls.
void ZUV_GameController::SwitchPlayer(int PlayerIndex, bool isActive) {
    const int P = static_cast<int>(Players.size());
    if (PlayerIndex > P - 1 || PlayerIndex < 0) {
        LogError("Player at index-> " + std::to_string(PlayerIndex) + " does not exist !");
        return;
    }
    // Must come before ActivatePlayer, which overwrites PlayerMain and with it the only reference
    // to the old player. Switching to the player already in use hides it here and shows it again
    // below.
    if (PlayerMain.get()) DeactivatePlayer(PlayerIndex, isActive);
    currentPlayer = PlayerIndex;
    SwitchControls();
    ActivatePlayer(currentPlayer);
}

void ZUV_GameController::DeactivatePlayer(int /*PlayerIndex*/, bool isActive) {
    if (isActive) Show(PlayerMain, false);
}

// Reads currentPlayer as an index, so SwitchPlayer sets that first. The other players lose their
// controls here, but their objects are not hidden.
void ZUV_GameController::SwitchControls() {
    for (size_t i = 0; i < Players.size(); ++i) {
        bool current = static_cast<int>(i) == currentPlayer;
        if (current) Show(Players[i].PlayerObject, true);
        SetGroup(Players[i].PlayerControls.get(), current);
    }
}

// Does no range check of its own; SwitchPlayer has already refused an index outside the table.
void ZUV_GameController::ActivatePlayer(int PlayerIndex) {
    PlayerMain = Players[static_cast<size_t>(PlayerIndex)].PlayerObject.get();
    Show(PlayerMain, true);
}

// Keeps the current level's object and destroys those of the other levels, so no other level can
// be opened in this scene without loading it again.
void ZUV_GameController::ActivateLevel() {
    for (size_t i = 0; i < Levels.size(); ++i) {
        Level_Data& entry = Levels[i];
        if (static_cast<int>(i) + 1 == currentLevel) {
            Show(entry.LevelObject, true);
        } else {
            // Spawn points are destroyed separately, since they need not be children of the level
            // object.
            if (auto* spawn = entry.PrimaryPlayer.SpawnPoint.get())
                engine::Object::Destroy(spawn->gameObject);
            if (auto* obj = entry.LevelObject.get()) engine::Object::Destroy(obj);
        }
    }
    const Level_Data* level = CurrentLevelData();
    if (!level) return;
    // This is the number of objectives still open. OnLevelCheck treats 0 as won, and the countdown
    // runs only while it is above 0.
    GameManager::Instance().Objectives = static_cast<int>(level->Objectives.size());
    // 2 minutes and 30 seconds give 30 + 2 * 60 = 150.
    LevelTime = static_cast<float>(level->Seconds + level->Minutes * 60);
}

// Moves the marker to the next objective, using FinishCount as the number of objectives already
// introduced. With two objectives, the opening call (0) shows the first point, the next call (1)
// swaps it for the second, and the call from WinPath (2) only hides the second.
void ZUV_GameController::ActivateFinishPoint() {
    const Level_Data* level = CurrentLevelData();
    if (!level || level->Objectives.empty()) return;
    const auto& O = level->Objectives;
    const int c = FinishCount;
    const int n = static_cast<int>(O.size());
    if (c < 0 || c > n) return;
    if (c == 0) {
        Show(O[0].FinishPoint, true);
        ShowInstruction();
    } else if (c == n) {
        Show(O[static_cast<size_t>(c - 1)].FinishPoint, false);
    } else {
        Show(O[static_cast<size_t>(c - 1)].FinishPoint, false);
        Show(O[static_cast<size_t>(c)].FinishPoint, true);
        ShowInstruction();
    }
}

// Besides writing the text this advances FinishCount, so each call consumes one objective. Calling
// it just to refresh the label would make ActivateFinishPoint skip a finish point.
void ZUV_GameController::ShowInstruction() {
    const Level_Data* level = CurrentLevelData();
    if (!level || FinishCount < 0 || FinishCount >= static_cast<int>(level->Objectives.size())) {
        LogWarning("ZUV_GameController: no objective " + std::to_string(FinishCount + 1) +
                   " to show for Level->" + std::to_string(currentLevel));
        return;
    }
    const std::string& instruction = level->Objectives[static_cast<size_t>(FinishCount)].Instruction;
    std::string shown = instruction;
    // Only one of the two words is translated per instruction, and "LEVEL" takes precedence:
    // "LEVEL 3" is shown as "关卡 3". Text with neither word is shown unchanged.
    if (instruction.find("LEVEL") != std::string::npos)
        shown = ReplaceAll(instruction, "LEVEL", "关卡");
    else if (instruction.find("SandBox") != std::string::npos)
        shown = ReplaceAll(instruction, "SandBox", "沙盒模式");
    SetText(Game_Elements.InstructionText, shown);
    FinishCount += 1;
}

// One tick per second, the first without delay, so a level of 90 seconds starts its display at
// 01:29. The time stops falling once the level is lost or no objective is open, but the label is
// still written.
void ZUV_GameController::GameTimer() {
    if (TimerPaused) return;
    GameManager& gm = GameManager::Instance();
    const bool lost = gm.GameStatus == "Loose";
    if (LevelTime >= 0 && !lost && gm.Objectives > 0) LevelTime -= 1;
    // The clamp keeps a time below 0 from showing as negative. A LevelTime of 125 gives 2 minutes
    // and 5 seconds, shown as "02:05".
    const int whole = static_cast<int>(std::trunc(std::max(LevelTime, 0.0f)));
    minutes = whole / 60;
    seconds = whole % 60;
    time = TwoDigits(minutes) + ":" + TwoDigits(seconds);
    SetText(Game_Elements.Timer_txt, time);
    // The warning covers the ticks from 15 down to 1. The sound object is hidden again if the
    // objectives are already done, so that it does not run on into the win.
    if (LevelTime > 0 && LevelTime <= 15) {
        if (auto* t = Game_Elements.Timer_txt.get()) t->color = engine::Color::red();
        Show(SFX_Elements.CountDown, true);
        if (gm.Objectives <= 0) Show(SFX_Elements.CountDown, false);
    } else if (LevelTime <= 0 && !lost && gm.Objectives > 0) {
        // At or below 0: a countdown configured with no length is lost at its
        // first tick instead of running negative for ever.
        Show(SFX_Elements.CountDown, false);
        gm.GameLoose(0);
    }
}

void ZUV_GameController::PauseGame() {
    RequestAd("ins");
    Log("暂停界面插屏！");
    engine::Time::timeScale() = 0;
    StopListener();
}

void ZUV_GameController::ResumeGame() {
    // Under a pausing ad the game stays still; the ad's close then resumes it.
    if (AdScheduler* ads = AdScheduler::Instance())
        ads->SetGameTimeScale(1);
    else
        engine::Time::timeScale() = 1;
    // Resuming must not switch on the sound the player switched off.
    if (SaveData::Current().Sound) StartListener();
}

void ZUV_GameController::StopListener() {
    engine::AudioListener::pause() = true;
}
void ZUV_GameController::StartListener() {
    engine::AudioListener::pause() = false;
}

// The first parameter is unused. Without an "SFXController" the player object is still created, at
// the top of the scene, so that result sounds can be heard at all.
void ZUV_GameController::InitializeAudio(engine::GameObject* /*obj*/, const std::string& name) {
    engine::GameObject* parent = engine::GameObject::Find("SFXController");
    AudioSource_Parent = parent;
    if (!parent)
        LogError(
            "ZUV_GameController: no scene object named \"SFXController\"; result sounds play from the "
            "origin");
    engine::GameObject* player = engine::CreateGameObject(name, parent ? parent->transform : nullptr);
    if (parent)
        player->transform->SetPositionAndRotation(parent->transform->position(),
                                                  parent->transform->rotation());
    auto* source = player->AddComponent<engine::AudioSource>();
    source->priority = 128;
    source->playOnAwake = false;
}

// ------------------------------------------------------------------ results

void ZUV_GameController::OnLevelCheck(int reasonIndex) {
    GameManager& gm = GameManager::Instance();
    const bool lost = gm.GameStatus == "Loose";
    const Level_Data* level = CurrentLevelData();
    const bool hasObjectives = level && !level->Objectives.empty();
    if (gm.Objectives >= 1 && !lost) {
        if (hasObjectives)
            ActivateFinishPoint();
        else
            LogWarning("No Objectives have been defined in the inspector !");
        Log("winchech2222");
        return;
    }
    // Two cases arrive here: a loss with objectives still open, and a count below 0. Only the loss
    // has a result to show.
    if (gm.Objectives != 0) {
        if (lost) FailurePath(reasonIndex);
        return;
    }
    WinPath();
}

void ZUV_GameController::SaveGrantedGems(int gemsBefore) {
    // Gems are written the moment a result grants them, so quitting on the
    // result screen cannot lose them.
    if (SaveData::Current().Gems != gemsBefore) ZUV_SaveLoad::SaveProgress();
}

void ZUV_GameController::FailurePath(int reasonIndex) {
    // Taken before the first grant, so that SaveGrantedGems can tell from the balance whether
    // anything was paid and skip the write if not.
    const int gemsBefore = SaveData::Current().Gems;
    DisableAudio();
    if (ReasonBased) SetGameOverReason(reasonIndex);
    GiveRewardsFail();
    SetText(RewardText_fail, "+" + std::to_string(RewardCount_fail));
    PlayResultSound(SFX_Elements.LevelFailedSFX);
    engine::StartCoroutine(this, OnLevelStatus());
    Log("winchech");
    SDKManager* sdk = SDKManager::Existing();
    if (sdk && sdk->doubleTimes >= 1) {
        // A held doubling pays the reward a second time and is then used up. RewardCount_fail is
        // overwritten by each grant, not summed, so the label doubles it: level 3 pays 150 twice
        // and shows "+300". The 2LL makes the product wider than int, so it cannot overflow.
        GiveRewardsFail();
        SetText(RewardText_fail, "+" + std::to_string(2LL * RewardCount_fail));
        sdk->doubleTimes -= 1;
    }
    SaveGrantedGems(gemsBefore);
}

// Counterpart of FailurePath. ActivateFinishPoint runs here with FinishCount equal to the number
// of objectives, which hides the last finish point. The first grant depends on the level's
// GiveReward.
void ZUV_GameController::WinPath() {
    const int gemsBefore = SaveData::Current().Gems;
    const Level_Data* level = CurrentLevelData();
    if (level && !level->Objectives.empty())
        ActivateFinishPoint();
    else
        LogWarning("No Objectives have been defined in the inspector !");
    if (level && level->GiveReward) {
        GiveRewards();
        SetText(RewardText_win, "+" + std::to_string(RewardCount_win));
    }
    DisableAudio();
    PlayResultSound(SFX_Elements.LevelCompleteSFX);
    engine::StartCoroutine(this, OnLevelStatus());
    Log("3333");
    SDKManager* sdk = SDKManager::Existing();
    if (sdk && sdk->doubleTimes >= 1) {
        // Same doubling as after a loss: at level 3 the second grant brings 300 to 600, and the
        // label shows "+600".
        GiveRewards();
        SetText(RewardText_win, "+" + std::to_string(2LL * RewardCount_win));
        sdk->doubleTimes -= 1;
    }
    SaveGrantedGems(gemsBefore);
}

// The index refers to the States list set up for this controller. An index outside it is logged,
// and the reason panel is left as it was.
void ZUV_GameController::SetGameOverReason(int reasonIndex) {
    if (!States.empty() && reasonIndex >= 0 && reasonIndex < static_cast<int>(States.size())) {
        const GameOver& state = States[static_cast<size_t>(reasonIndex)];
        Show(Game_Elements.ReasonObject, true);
        if (auto* logo = Game_Elements.GameOverLogo.get()) logo->SetSprite(state.Icon);
        SetText(Game_Elements.GameOverText, state.Reason);
    } else {
        LogError("Game over reason for index " + std::to_string(reasonIndex) + " does not exist !");
    }
}

// Each bracket is tried in turn without stopping at the first match, so brackets that overlap at
// the current percentage all pay.
void ZUV_GameController::GiveRewards() {
    const Level_Data* level = CurrentLevelData();
    if (!level || level->RewardLevels.empty()) {
        LogError("No rewards have been defined in the inspector !");
        return;
    }
    for (size_t i = 0; i < level->RewardLevels.size(); ++i) CalculateRewardAmount(static_cast<int>(i));
}

void ZUV_GameController::GiveRewardsFail() {
    const Level_Data* level = CurrentLevelData();
    if (!level || level->RewardLevels.empty()) {
        LogError("No rewards have been defined in the inspector !");
        return;
    }
    for (size_t i = 0; i < level->RewardLevels.size(); ++i) CalculateRewardAmountFail(static_cast<int>(i));
}

void ZUV_GameController::CalculateRewardAmount(int index) {
    CalculateReward(index, true);
}
void ZUV_GameController::CalculateRewardAmountFail(int index) {
    CalculateReward(index, false);
}

// Gives the share of the level's time still left, cut to a whole number: 90 of 120 seconds is 75,
// and 1 of 180 is 0. An untimed level with a configured length is not counted down and so reads
// 100.
int ZUV_GameController::WholeTimePercentage() {
    const Level_Data* level = CurrentLevelData();
    const int T = level ? level->Seconds + level->Minutes * 60 : 0;
    // A level without a length would divide by zero. It counts as 0 percent, so only brackets that
    // include 0 can pay there.
    if (T == 0) {
        TimePerct = 0;
        return 0;
    }
    TimePerct = LevelTime / static_cast<float>(T) * 100.0f;
    if (!std::isfinite(TimePerct)) return 0;
    // Converting a float beyond the range of int is undefined behaviour, so the value is limited
    // first.
    return static_cast<int>(std::trunc(std::max(-1e9f, std::min(1e9f, TimePerct))));
}

// Pays one bracket if the time left falls within it, both ends included: with 45 of 180 seconds
// left the percentage is 25, which fits a bracket from 25 to 50. The configured RewardAmount is
// only logged and kept in `reward`; the gems paid depend on the level number.
void ZUV_GameController::CalculateReward(int index, bool win) {
    const Level_Data* level = CurrentLevelData();
    if (!level || index < 0 || index >= static_cast<int>(level->RewardLevels.size())) return;
    const int p = WholeTimePercentage();
    const Reward_Data& R = level->RewardLevels[static_cast<size_t>(index)];
    if (p < R.MinTime || p > R.MaxTime) return;
    for (size_t i = 0; i < R.RewardInfo.size(); ++i) {
        const Reward_Info& e = R.RewardInfo[i];
        reward = e.RewardAmount;
        Log("Reward # " + std::to_string(i) + "-> " + std::to_string(reward) + " " + ToString(e.RewardType));
        if (e.RewardType != RewardTypes::Other) continue;  // coins are never granted
        if (win) {
            // Level 4 pays 400 gems for a win and, in the branch below, 200 for a loss.
            const int G = currentLevel * 100;
            AddGems(G);
            Log("abababa    " + std::to_string(G));
            RewardCount_win = G;
            Log("游戏胜利结算获得的宝石数量     " + std::to_string(G));
        } else {
            const int G = currentLevel * 50;
            AddGems(G);
            RewardCount_fail = G;
            Log("游戏失败结算获得的宝石数量     " + std::to_string(G));
        }
    }
}

void ZUV_GameController::DisableAudio() {
    for (auto& loop : SFX_Elements.BGMusicLoops) Show(loop, false);
}

// Relies on the effect player that OpenLevel creates; a missing player or clip costs only the
// sound, not the rest of the result.
void ZUV_GameController::PlayResultSound(engine::AudioClip* clip) {
    engine::GameObject* fx = FX_AudioSource.get();
    auto* source = fx ? fx->GetComponent<engine::AudioSource>() : nullptr;
    if (!source || !clip) {
        LogWarning("ZUV_GameController: no effect player or clip for the result sound");
        return;
    }
    source->PlayOneShot(clip);
}

// Closes the level: stops the clock at once, then waits the configured delay before the ad request
// and the result panel, leaving the final moments of play on screen.
engine::Coroutine ZUV_GameController::OnLevelStatus() {
    CancelInvoke("GameTimer");
    GameManager::Instance().PauseTimer();
    Show(SFX_Elements.CountDown, false);
    if (GameManager::Instance().GameStatus == "Loose") {
        co_await engine::WaitForSeconds(GameLooseDelay);
        RequestAd("ins");
        Log("结算插屏！");
        Show(Game_Elements.LevelFailed, true);
        co_return;
    }
    // Progress is stored before the wait, so leaving during the delay does not lose the unlocked
    // level.
    UpdateLevel();
    co_await engine::WaitForSeconds(GameWinDelay);
    RequestAd("ins");
    Log("结算插屏！");
    Show(currentLevel == PlayableLevels ? Game_Elements.FinalComplete : Game_Elements.LevelComplete, true);
}

// Only a win on the highest level reached unlocks another. With save.Level at 4, winning level 4
// makes it 5, while replaying level 2 changes nothing.
void ZUV_GameController::UpdateLevel() {
    SaveData& save = SaveData::Current();
    if (currentLevel != save.Level) return;
    save.Level += 1;
    ZUV_SaveLoad::SaveProgress();
}

// ------------------------------------------------------------------ buttons

void ZUV_GameController::RetryLevel() {
    RequestAd("nat");
    Show(Game_Elements.LoadingScreen, true);
    ReloadActiveScene();
}

void ZUV_GameController::NextLevel() {
    RequestAd("nat");
    // There is nothing after the last playable level, so the button does no more than request the
    // ad.
    if (currentLevel == PlayableLevels) return;
    // Has to be raised before the load, since OpenLevel reads the level number from GameManager.
    GameManager::Instance().CurrentLevel += 1;
    Show(Game_Elements.LoadingScreen, true);
    engine::SceneManager::LoadScene(ToString(NextScene));
}

void ZUV_GameController::MainMenu() {
    RequestAd("nat");
    // The flag is kept in GameManager, not in the scene, so it would otherwise still be set when
    // the next level opens.
    GameManager::Instance().Sandbox = false;
    Show(Game_Elements.LoadingScreen, true);
    engine::SceneManager::LoadScene(ToString(PreviousScene));
}

// The sandbox was not entered for a particular level, so there the button leads to the main menu
// instead.
void ZUV_GameController::LevelSelection() {
    RequestAd("nat");
    Show(Game_Elements.LoadingScreen, true);
    engine::SceneManager::LoadScene(GameManager::Instance().Sandbox ? ToString(Scenes::MainMenu)
                                                                    : ToString(Scenes::LevelSelection));
}

void ZUV_GameController::LoadPlayerShop() {
    engine::SceneManager::LoadScene(ToString(Scenes::PlayerSelection));
}

void ZUV_GameController::ThreeTimesDouble() {
    RewardByVideo("doubletimes");
}
void ZUV_GameController::ZhiYuan() {
    RewardByVideo("zhiyuan");
}
// The level number is passed by value now, because the callback may run when this controller is
// gone.
void ZUV_GameController::FreeAddGemByAD() {
    RewardByVideo("freegem", currentLevel);
}

// Unlike the offers above, this one sets its flag directly without a video, and does so before the
// reload.
void ZUV_GameController::ZhiYuan2() {
    if (SDKManager* sdk = SDKManager::GetInstance()) sdk->Zhiyuan = true;
    Show(Game_Elements.LoadingScreen, true);
    ReloadActiveScene();
}

}  // namespace game
