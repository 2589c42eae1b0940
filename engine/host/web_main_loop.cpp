/*
 * Runs the frame function until it returns false, from the browser's callback under Emscripten and
 * in a plain loop elsewhere.
 */
#include "engine/host/web_main_loop.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

#include "engine/core/context.h"
#endif

namespace engine {

#if defined(__EMSCRIPTEN__)
namespace {
struct BrowserLoopState {
    std::unique_ptr<Frontend> frontend;
    WebFrame frame;
};
BrowserLoopState& L() {
    return Context::Current().Part<BrowserLoopState>();
}
void BrowserFrame() {
    BrowserLoopState& s = L();
    // A missing frontend or frame function ends the loop just as a false result does.
    if (s.frame && s.frontend && s.frame(*s.frontend)) return;
    emscripten_cancel_main_loop();
    EM_ASM({
        if (Module.onGameEnd) Module.onGameEnd();
    });
}
}  // namespace

int RunBrowserLoop(std::unique_ptr<Frontend> frontend, WebFrame frame) {
    // Both must be stored first: the final 1 below makes Emscripten leave this function by an
    // exception, so nothing after that call runs.
    L().frontend = std::move(frontend);
    L().frame = std::move(frame);
    // 0 fps: the browser's animation frames, which follow the display and pause in hidden tabs.
    emscripten_set_main_loop(BrowserFrame, 0, 1);
    return 0;
}
#else
int RunBrowserLoop(std::unique_ptr<Frontend> frontend, WebFrame frame) {
    while (frontend && frame && frame(*frontend)) {
    }
    return 0;
}
#endif

}  // namespace engine
