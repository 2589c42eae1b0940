/*
 * Keeps the session record and the hook table in the current engine context and passes level
 * events on to the scene's level controller. The controller is looked up by tag for each report
 * and reached through the hooks, so no pointer to it is held across a scene change.
 */
#include "game/session/game_manager.h"

#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/core/object.h"

namespace game {

namespace {
// The local struct gives the slot a type of its own to be looked up by in the context; the
// reference lets callers fill or empty it.
std::unique_ptr<GameManager>& Slot() {
    struct SlotPart {
        std::unique_ptr<GameManager> instance{};
    };
    return engine::Context::Current().Part<SlotPart>().instance;
}
}  // namespace

GameManager& GameManager::Instance() {
    auto& s = Slot();
    if (!s) s = std::make_unique<GameManager>();
    return *s;
}

// References taken from Instance() dangle after this. The hooks sit in a separate part of the
// context and so survive.
void GameManager::ResetInstance() {
    Slot().reset();
}

SessionHooks& GameManager::Hooks() {
    return engine::Context::Current().Part<SessionHooks>();
}

engine::GameObject* GameManager::FindLevelController() {
    return engine::GameObject::FindWithTag("GameController");
}

bool GameManager::LevelControllerPresent() {
    return FindLevelController() != nullptr;
}

// Reports go to the level controller, found anew each time. Without one (the
// main menu's fight) the report is skipped: there is no level to finish.
void GameManager::TaskComplete() {
    // Counted down before the hook runs, so the level check sees the new number, and never below
    // zero.
    if (Objectives > 0) Objectives -= 1;
    engine::GameObject* controller = FindLevelController();
    if (!controller) return;
    if (auto& fn = Hooks().OnLevelCheck) fn(controller, 0);
}

void GameManager::GameLoose(int reasonIndex) {
    if (GameStatus == "Loose") {
        engine::Debug::LogWarning("Game loose being called multiple times !");
        return;
    }
    // Set before the hook runs, so a second loss reported from inside it stops at the test above.
    // It is also set when the scene has no controller.
    GameStatus = "Loose";
    engine::GameObject* controller = FindLevelController();
    if (!controller) return;
    if (auto& fn = Hooks().OnLevelCheck) fn(controller, reasonIndex);
}

void GameManager::PauseTimer() {
    engine::GameObject* controller = FindLevelController();
    if (controller && Hooks().SetTimerPaused) Hooks().SetTimerPaused(controller, true);
}

void GameManager::ResumeTimer() {
    engine::GameObject* controller = FindLevelController();
    if (controller && Hooks().SetTimerPaused) Hooks().SetTimerPaused(controller, false);
}

void GameManager::SwitchPlayer(int index, bool active) {
    engine::GameObject* controller = FindLevelController();
    if (controller && Hooks().SwitchPlayer) Hooks().SwitchPlayer(controller, index, active);
}

}  // namespace game
