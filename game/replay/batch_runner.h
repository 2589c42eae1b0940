// Batch battles: a list of seeded battles between two layouts, each run in an
// engine context of its own on a pool of threads (so they use every core and
// share nothing), one JSON line per battle in list order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "game/replay/army_layout.h"
#include "game/replay/replay_runner.h"

namespace game {

constexpr size_t kMaxBatchBytes = 16u << 20;
constexpr size_t kMaxBatchBattles = 100000;

struct BatchBattle {
    std::string name;
    uint64_t seed = 1;
    ArmyLayout teamA, teamB;
    int field = 0;  // the test field's size in units per team; 0: the larger army
    double maxSeconds = 600;
};

bool ParseBatch(const engine::Json& doc, std::vector<BatchBattle>& out, std::string& error);
bool ReadBatchFile(const std::string& path, std::vector<BatchBattle>& out, std::string& error);

// Runs one battle in this process (after the engine and game are set up) and
// returns its line. `step` runs one frame.
engine::Json RunBatchBattle(const BatchBattle& battle, size_t index, const FrameStepper& step);

// Runs the battles on up to `jobs` threads; `runOne` plays one battle in an
// engine context of its own (made by the caller) and returns its line. Lines
// come out in list order as soon as they and all before them are done.
// Returns the number of battles that failed to run (an "error" line).
int RunBatchOnThreads(const std::vector<BatchBattle>& battles, int jobs,
                      const std::function<std::string(const BatchBattle&, size_t)>& runOne,
                      const std::function<void(const std::string& line)>& print);

}  // namespace game
