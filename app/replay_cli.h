// The command-line runs of battle records, batch lists and layout imports:
// --replay FILE, --batch FILE (with --jobs N), --import-layout FILE.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/replay/replay_runner.h"

namespace CLI {
class App;
}
namespace engine {
class Frontend;
}

namespace armybattle {

struct ReplayOptions {
    std::string replay, batch, importLayout;
    int jobs = 0;  // 0: every core
};

// Adds these options to the game's command line.
void AddReplayOptions(CLI::App& app, ReplayOptions& out);
// Empty when the options go together, else why not.
std::string CheckReplayOptions(const ReplayOptions& options);

// A throw-away data folder for runs that must not touch the player's save.
std::string MakeScratchDataDir();
void RemoveScratchDataDir(const std::string& dir);

// Plays a checked record through the frontend: drawn, with time controls
// (Space, F, R, Escape to stop), in a window; as fast as it goes headless.
// `windowClosed` is set when the player closed the window meanwhile.
game::ReplayResult PlayRecord(engine::Frontend& frontend, const game::BattleRecord& record,
                              bool* windowClosed = nullptr);
// Exit status: 0 all hashes agree, 1 desync, 2 the record is refused.
int RunReplay(engine::Frontend& frontend, const std::string& path);
// Runs the batch; `setUpChild` sets up the engine and game in each battle's
// fresh engine context.
int RunBatch(const ReplayOptions& options, const std::function<void()>& setUpChild);
// Copies a checked layout into the data folder's layouts; 2 on a bad file.
int ImportLayout(const std::string& path);

}  // namespace armybattle
