// One frame of the game, the same for every way the app runs: window events
// in, one engine step by the frontend's frame time, a draw.
#pragma once

#include "engine/host/frontend.h"

namespace armybattle {

// False when the frontend says the user closed the window; nothing steps then.
bool RunFrame(engine::Frontend& frontend);

}  // namespace armybattle
