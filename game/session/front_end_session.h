// What the front-end controllers share: starting the session and pausing the
// audio output. Kept beside the session record so the controllers need no
// scene builder.
#pragma once

namespace game {

// Session start: a new save record, the save file loaded, the roster synced
// with the catalogue, `GameManager.Initialized` set. The second form runs it
// only while the session is not initialised yet.
void InitializeFrontEndSession();
void InitializeFrontEndSessionIfNeeded();

// The engine's global audio output (every listener), paused or resumed.
void SetAudioOutputPaused(bool paused);

}  // namespace game
