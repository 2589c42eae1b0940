// Watches every battle from its start to its result panel: the frame times and
// time scale of each frame, the state hash each simulated second, and at the
// end a battle record for the history. It only reads the battle.
#pragma once

#include <functional>
#include <string>

#include "game/replay/battle_record.h"
#include "game/replay/state_hash.h"

namespace game {

class BattleRecorder {
public:
    static BattleRecorder& Get();

    // Connects the frame hooks; once per process. The battle's start and end
    // reach BattleStarted and BattleEnded through BattleEventHooks.
    void Install();
    void BattleStarted();
    void BattleEnded();

    // False in replays and batch runs: their battles are not the player's.
    bool writeHistory = true;
    // Called with each second's sample as it is taken (replays compare here).
    std::function<void(const StateSample&)> onSample;
    // Called with the finished record instead of or before writing it.
    std::function<void(const BattleRecord&)> onFinished;

    bool recording() const { return recording_; }
    bool ended() const { return ended_; }
    const BattleRecord& current() const { return record_; }
    const StateHasher& hasher() const { return hasher_; }
    // The path of the last record written to the history, if any.
    const std::string& lastWritten() const { return lastWritten_; }

private:
    void OnFrameBegin();
    void OnFrameEnd();
    void Finish();

    bool installed_ = false;
    bool recording_ = false;
    bool ended_ = false;
    bool endSeen_ = false;
    bool frameRecorded_ = false;  // this frame's start was recorded
    double clock_ = 0;
    int nextSecond_ = 1;
    BattleRecord record_;
    StateHasher hasher_;
    std::string lastWritten_;
};

}  // namespace game
