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

    static void Reset() {
        timeScale = 1.0f;
        deltaTime = unscaledDeltaTime = 0.0f;
        fixedDeltaTime = 0.02f;
        time = unscaledTime = realtimeSinceStartup = 0.0;
        frameCount = 0;
        inFixedStep = false;
    }
};

}  // namespace engine
