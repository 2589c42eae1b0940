// Calls from the battle up into the battle cameras: one struct of handlers,
// filled once at start-up by ConnectGame() (game/scenes/connect_game.h). An
// empty hook is skipped quietly.
#pragma once

#include <functional>

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace game {

struct BattleCameraHooks {
    // The free battle camera's CameraShake().
    std::function<void()> CameraShake;
    // SetTarget(target) on the ActionCamera found below the action camera rig.
    std::function<void(engine::GameObject* rig, engine::Transform* target)> ActionCameraSetTarget;
};

BattleCameraHooks& CameraHooks();
// Asks the free battle camera for a shake when there is one.
void RequestCameraShake();

}  // namespace game
