// One hidden window for the whole test run. Some GL drivers keep memory per
// context that is only given back at process exit, so opening a window per
// test would pile up; every drawing test shares this one instead.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/render/window_frontend.h"

namespace engine {

// `width` x `height`: one window per size asked for (the picture tests want
// the player's 1280x720), each opened once.
inline WindowFrontend* SharedWindow(std::string* error, int width = 640, int height = 360) {
    struct Opened {
        WindowFrontend* window = nullptr;  // never destroyed: see above
        std::string failure;
    };
    static std::map<std::pair<int, int>, Opened> windows;
    auto [it, first] = windows.try_emplace({width, height});
    Opened& opened = it->second;
    if (first) {
        // CI has no X server: EGL offscreen drawing on llvmpipe.
        if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        auto w = std::make_unique<WindowFrontend>();
        WindowFrontendOptions o;
        o.width = width;
        o.height = height;
        o.hidden = true;
        o.vsync = false;
        o.audio = false;
        o.icons = false;
        if (w->Open(o, &opened.failure)) opened.window = w.release();
    }
    if (!opened.window && error) *error = opened.failure;
    return opened.window;
}

}  // namespace engine
