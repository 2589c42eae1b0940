// The session record: what the running session is playing and the level's
// win/loss bookkeeping. A plain object that outlives every scene; never saved.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "game/session/session_hooks.h"

namespace engine {
class GameObject;
class Prefab;
}  // namespace engine

namespace game {

class CharacterMeta;

class GameManager {
public:
    // Created with the initial values on first access.
    static GameManager& Instance();
    // Drops the record so the next access starts afresh (tests, a new process
    // state). Hooks are kept.
    static void ResetInstance();
    static SessionHooks& Hooks();

    bool Initialized = false;
    int CurrentLevel = 1;
    int CurrentPlayer = 1;
    std::string GameStatus;  // empty stands for null; "Loose" once the level is lost
    int Objectives = 0;
    int SessionStatus = 0;
    bool SessionAd = false;
    const engine::Prefab* Prefab_to_Instantiate = nullptr;
    std::shared_ptr<CharacterMeta> MetaOfPlayer;
    int PriceOfObjectToInstantiate = 0;
    int UpgradeId = 0;
    bool Sandbox = false;
    bool BattleStarted = false;
    bool placed = true;

    void TaskComplete();
    void GameLoose(int reasonIndex);
    void PauseTimer();
    void ResumeTimer();
    void SwitchPlayer(int index, bool active);

    // The object tagged "GameController", found anew on every call; null when
    // the scene has none (the main menu's background fight).
    static engine::GameObject* FindLevelController();
    // True when a level controller is there to receive the session's reports.
    static bool LevelControllerPresent();
};

}  // namespace game
