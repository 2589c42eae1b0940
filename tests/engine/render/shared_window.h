// One hidden window for the whole test run. Some GL drivers keep memory per
// context that is only given back at process exit, so opening a window per
// test would pile up; every drawing test shares this one instead.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/render/window_frontend.h"

namespace engine {

inline WindowFrontend* SharedWindow(std::string* error) {
    // Never destroyed: closing the last context at exit makes such drivers
    // unload with memory still held.
    static WindowFrontend* window = nullptr;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        // CI has no X server: EGL offscreen drawing on llvmpipe.
        if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        auto w = std::make_unique<WindowFrontend>();
        WindowFrontendOptions o;
        o.width = 640;
        o.height = 360;
        o.hidden = true;
        o.vsync = false;
        o.audio = false;
        o.icons = false;
        if (w->Open(o, &failure)) window = w.release();
    }
    if (!window && error) *error = failure;
    return window;
}

}  // namespace engine
