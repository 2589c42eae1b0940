// The start-up check of the content folder: every data file the game expects
// that is missing or malformed is named in one log line, so a broken install
// shows its cause instead of a trail of indirect complaints. The run goes on
// with what is there.
#pragma once

#include <string>
#include <vector>

namespace armybattle {

// Checks the current content folder; logs each problem as an error and
// returns the same lines ("Content: GameMeta.json missing", ...).
std::vector<std::string> CheckContent();

}  // namespace armybattle
