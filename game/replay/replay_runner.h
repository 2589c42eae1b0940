// Plays battles from placements: a record frame for frame with its hashes
// checked (replay), or a seeded battle from two layouts (batch). The caller
// gives the frame stepper, so a window and a headless run replay alike.
#pragma once

#include <functional>
#include <string>

#include "engine/core/json.h"
#include "game/replay/battle_record.h"

namespace game {

// Runs one frame of `dt` real seconds; false when the player closed the window.
using FrameStepper = std::function<bool(float dt)>;

struct ReplayResult {
    enum class Status { Agreed, Desync, Refused, Stopped };
    Status status = Status::Agreed;
    int secondsChecked = 0;
    int64_t frames = 0;
    // The desync report, or why the record was refused.
    std::string message;
    engine::Json report;  // one JSON object describing the outcome
};

// Refuses a record of other content or another format (the format is checked
// on reading); another game version plays with a warning in `warning`.
bool CheckRecordFits(const BattleRecord& record, std::string& error, std::string& warning);

// How far from a placement walkable ground may be: the path finder seats a
// unit on the navmesh within this reach, and one beyond it never moves.
constexpr float kWalkableReach = 10.0f;

// Builds the record's scene with its placements and starts the battle at the
// recorded clock and random state (or, with `restoreStart` off, as the
// engine stands: a batch battle seeded afresh). False with `error` on failure.
// Given `unitName` (the name of placement i for messages), a placement with
// no walkable ground within kWalkableReach is refused before anything is placed.
bool SetUpRecordedBattle(const BattleRecord& record, std::string& error, bool restoreStart = true,
                         const std::function<std::string(size_t)>& unitName = {});

// What the replayed battle's result (winner, duration, statistics, final
// hash) has that the record does not claim, named by field; empty if nothing.
std::string ResultDifference(const BattleRecord& want, const BattleRecord& got);

// Sets up, plays every recorded frame and compares each second's state hash.
ReplayResult ReplayRecord(const BattleRecord& record, const FrameStepper& step);

}  // namespace game
