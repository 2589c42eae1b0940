// Frame time, shared by every system. The time scale is shared state: 0 pauses
// the game, 0.2 is slow motion, and scaled time drives every game timer.
#pragma once

#include <cstdint>

namespace engine {

struct Time {
    static inline float timeScale = 1.0f;
    static inline float deltaTime = 0.0f;          // scaled
    static inline float unscaledDeltaTime = 0.0f;  // real
    static inline float fixedDeltaTime = 0.02f;    // scaled step of physics
    static inline double time = 0.0;               // scaled seconds since start
    static inline double unscaledTime = 0.0;       // real seconds since start
    static inline double realtimeSinceStartup = 0.0;
    static inline int64_t frameCount = 0;
    static inline bool inFixedStep = false;

    // The player's time controls, on top of the game's own timeScale (which
    // the game's rules set and read back untouched): a pause or slow motion
    // factor, and fast forward as whole extra frames of the same frame time,
    // so a fast-forwarded battle plays exactly as it does at normal speed.
    static inline float playerTimeScale = 1.0f;
    static inline int playerFramesPerStep = 1;
    // The frame's real time × timeScale, without the player's controls, once
    // per presented frame (0 in the extra frames of fast forward): cameras fly
    // at the same speed whatever the battle speed, and also while it is paused
    // by the player.
    static inline float viewDeltaTime = 0.0f;

    static void Reset() {
        timeScale = 1.0f;
        deltaTime = unscaledDeltaTime = 0.0f;
        fixedDeltaTime = 0.02f;
        time = unscaledTime = realtimeSinceStartup = 0.0;
        frameCount = 0;
        inFixedStep = false;
        playerTimeScale = 1.0f;
        playerFramesPerStep = 1;
        viewDeltaTime = 0.0f;
    }
};

}  // namespace engine
