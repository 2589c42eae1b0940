// The browser's frame loop. A page may not block: the browser calls the game
// once per animation frame instead of the game looping, so the windowed run
// hands its frontend and its frame function over and returns to the browser.
#pragma once

#include <functional>
#include <memory>

#include "engine/host/frontend.h"

namespace engine {

// One frame; false ends the loop (the player quit, the frame limit came).
using WebFrame = std::function<bool(Frontend&)>;

// In the browser: keeps `frontend` and calls `frame` on every animation frame
// from now on; does not return to its caller (the call stack is given back to
// the browser). Elsewhere: loops until `frame` says stop, then returns 0.
int RunBrowserLoop(std::unique_ptr<Frontend> frontend, WebFrame frame);

}  // namespace engine
