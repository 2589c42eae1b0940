// Sweeps of the matchups beyond one machine: the pairs written as batch lists
// for `armybattle --headless --batch` (any job runner spreads the files over
// cores or machines), and the joined result lines read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/json.h"

namespace sweep {

struct Options {
    std::string emitDir;                  // --emit-batch DIR
    std::vector<std::string> mergeFiles;  // --merge FILE...
    std::vector<int> rows;                // --rows: only these catalogue rows (empty: all)
};

// Takes the sweep options out of the arguments with the shared reader and
// leaves the others in `rest` (program name first) for the tool's own
// reader. Returns -1 to go on, else the status to exit with.
int TakeOptions(int argc, char** argv, Options& o, std::vector<std::string>& rest);

// One battle of the sweep, named so that its result line says which it was.
struct BattleId {
    int coins = 0, level = 0, a = 0, b = 0, seed = 0;
};
std::string BattleName(const BattleId& id);
bool ParseBattleName(const std::string& name, BattleId& id);

// One placed unit of a batch layout.
struct Placed {
    int id = 0, upgrade = 0;
    bool teamA = true;
    float x = 0, y = 0, z = 0;
};
// A batch entry: team A's and team B's units, the seed and the time limit.
engine::Json BatchEntry(const BattleId& id, uint64_t seed, double maxSeconds,
                        const std::vector<Placed>& units);
engine::Json BatchList(std::vector<engine::Json> battles);

// A result line of `--batch`.
struct Line {
    BattleId id;
    std::string result;  // "TeamA", "TeamB", "drawn", "unfinished", "error", ...
    double seconds = 0;
    int aliveA = 0, aliveB = 0;
};
// False for a line that is not a sweep battle's result (other output, a
// battle of another list, bad JSON).
bool ParseLine(const std::string& text, Line& out);

}  // namespace sweep
