// SDL's keyboard and game controller events in the engine's terms: keys by
// their place on the keyboard (through the key bindings), controllers opened
// as they are plugged in and fed to the input bridge.
#pragma once

#include <SDL.h>

#include "engine/core/input.h"
#include "engine/render/input_bridge.h"

namespace engine {

// The game key a key event stands for: its scancode, so the layout does not
// move the keys; None for keys the game does not use.
KeyCode KeyFromSdl(const SDL_Keysym& key);

// Starts SDL's controller support and opens the controllers already plugged
// in; the key names the layout gives go to the binding panel. False (a log
// line, the keyboard still works) when SDL cannot.
bool StartGamepads();
// Closes the open controllers and stops SDL's controller support.
void StopGamepads();
// Feeds a controller event to the bridge; false for other events.
bool HandleGamepadEvent(const SDL_Event& e, InputBridge& input);
// How many controllers are open.
int OpenGamepads();

}  // namespace engine
