// Small engine services: animator, pools, tweens, quality levels.
#pragma once

#include "engine/services/animator.h"
#include "engine/services/pool.h"
#include "engine/services/quality.h"
#include "engine/services/tween.h"

namespace engine {
// Registers "Animator" and "SpawnPool" and the per-frame hooks; idempotent.
void InstallServices();
}  // namespace engine
