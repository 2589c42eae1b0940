// Calls from the session and the battle up into the level controller and the
// ad scheduler, which sit above them: one struct of handlers, filled once at
// start-up by ConnectGame() (game/scenes/connect_game.h). An empty hook is
// skipped quietly, so the battle runs without them.
#pragma once

#include <functional>
#include <string>

namespace engine {
class GameObject;
}  // namespace engine

namespace game {

struct SessionHooks {
    // The level controller's OnLevelCheck / TimerPaused / SwitchPlayer on the
    // object tagged "GameController". Return false when that object carries no
    // level controller.
    std::function<bool(engine::GameObject* controller, int reasonIndex)> OnLevelCheck;
    std::function<bool(engine::GameObject* controller, bool paused)> SetTimerPaused;
    std::function<bool(engine::GameObject* controller, int index, bool active)> SwitchPlayer;
    // The ad scheduler: show a placement ("pau", "ins", ...) with no callback.
    std::function<void(const std::string& placement)> ShowAd;
};

}  // namespace game
