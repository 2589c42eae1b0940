// The size of the screen (window or the headless virtual screen) in pixels.
#pragma once

namespace engine {

struct Screen {
    static inline int width = 1280;
    static inline int height = 720;
    static inline float dpi = 96.0f;
    static inline bool fullScreen = false;
};

}  // namespace engine
