/*
 * Keeps the camera handlers in the current engine context and runs the shake handler if one is
 * set.
 */
#include "game/battle/battle_hooks.h"

#include "engine/core/context.h"

namespace game {

BattleCameraHooks& CameraHooks() {
    return engine::Context::Current().Part<BattleCameraHooks>();
}

void RequestCameraShake() {
    if (auto& fn = CameraHooks().CameraShake) fn();
}

}  // namespace game
