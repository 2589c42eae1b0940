// Frame time, shared by every system of one engine context. The time scale is
// shared state: 0 pauses the game, 0.2 is slow motion, and scaled time drives
// every game timer.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

namespace engine {

struct Time {
    static TimeState& Now() { return Context::Current().time; }
    static float& timeScale() { return Now().timeScale; }
    static float& deltaTime() { return Now().deltaTime; }                  // scaled
    static float& unscaledDeltaTime() { return Now().unscaledDeltaTime; }  // real
    static float& fixedDeltaTime() { return Now().fixedDeltaTime; }        // scaled step of physics
    static double& time() { return Now().time; }                           // scaled seconds since start
    static double& unscaledTime() { return Now().unscaledTime; }           // real seconds since start
    static double& realtimeSinceStartup() { return Now().realtimeSinceStartup; }
    static int64_t& frameCount() { return Now().frameCount; }
    static bool& inFixedStep() { return Now().inFixedStep; }

    // The player's time controls, on top of the game's own timeScale (which
    // the game's rules set and read back untouched): a pause or slow motion
    // factor, and fast forward as whole extra frames of the same frame time,
    // so a fast-forwarded battle plays exactly as it does at normal speed.
    static float& playerTimeScale() { return Now().playerTimeScale; }
    static int& playerFramesPerStep() { return Now().playerFramesPerStep; }
    // The frame's real time × timeScale, without the player's controls, once
    // per presented frame (0 in the extra frames of fast forward): cameras fly
    // at the same speed whatever the battle speed, and also while it is paused
    // by the player.
    static float& viewDeltaTime() { return Now().viewDeltaTime; }

    static void Reset() { Now() = TimeState{}; }
};

}  // namespace engine
