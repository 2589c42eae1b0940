// The size of the screen (window or the headless virtual screen) in pixels,
// one per engine context.
#pragma once

#include "engine/core/context.h"

namespace engine {

struct Screen {
    static int& width() { return Context::Current().screen.width; }
    static int& height() { return Context::Current().screen.height; }
    static float& dpi() { return Context::Current().screen.dpi; }
    static bool& fullScreen() { return Context::Current().screen.fullScreen; }
};

}  // namespace engine
