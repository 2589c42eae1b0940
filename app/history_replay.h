// The history screen's Replay, played in the game's own window (or headless
// run) between two of its frames.
#pragma once

#include "engine/host/frontend.h"

namespace armybattle {

// Plays the record the history screen queued, if any: in an engine context of
// its own with a throw-away data folder, so the game's scene, save, history
// and random stream stay exactly as they were; then tells the player how it
// went. Closing the window during the replay quits the game.
void PlayQueuedReplay(engine::Frontend& frontend);

}  // namespace armybattle
