/*
 * Keeps the one set of camera handlers in a static built on first use.
 */
#include "game/battle/battle_hooks.h"

namespace game {

BattleCameraHooks& CameraHooks() {
    static BattleCameraHooks hooks;
    return hooks;
}

void RequestCameraShake() {
    if (auto& fn = CameraHooks().CameraShake) fn();
}

}  // namespace game
