#include "game/replay/battle_recorder.h"

#include <algorithm>
#include <cmath>

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/host/launch_options.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_manager.h"
#include "game/battle/register_battle.h"
#include "game/replay/battle_history.h"
#include "game/replay/content_digest.h"
#include "game/replay/outside_file.h"
#include "game/replay/place_unit.h"
#include "game/replay/replay_hooks.h"
#include "game/session/game_manager.h"

namespace game {

ReplaySceneHooks& ReplayHooks() {
    return engine::Context::Current().Part<ReplaySceneHooks>();
}

BattleRecorder& BattleRecorder::Get() {
    return engine::Context::Current().Part<BattleRecorder>();
}

void BattleRecorder::Install() {
    // A second set of hooks would count each frame twice and run the battle clock at double speed.
    if (installed_) return;
    installed_ = true;
    engine::Engine::Get().AddHook(engine::Phase::Input, [this] { OnFrameBegin(); });
    engine::Engine::Get().AddHook(engine::Phase::EndOfFrame, [this] { OnFrameEnd(); });
    engine::Engine::Get().AddResetHook([this] {
        // A reset drops a battle under way: Finish is not called, so no record of it is written.
        recording_ = ended_ = endSeen_ = false;
        hasher_.Track({});
    });
}

void BattleRecorder::BattleStarted() {
    // A second press of the start control changes nothing that is recorded.
    if (recording_) return;
    NPCManager* m = NPCManager::Instance();
    if (!m) return;
    const GameManager& gm = GameManager::Instance();
    record_ = BattleRecord{};
    record_.contentDigest = CurrentContentDigest();
    record_.date = UtcNow();
    record_.scene = engine::SceneManager::GetActiveScene().name;
    record_.level = gm.CurrentLevel;
    record_.sandbox = gm.Sandbox;
    if (record_.scene == kTestFieldScene)
        if (auto& units = ReplayHooks().TestFieldUnits) record_.battleTestUnits = units();
    record_.seed = engine::Launch().seed;
    record_.randomState = m->RandomStateAtStart.empty() ? engine::Random::SaveState() : m->RandomStateAtStart;
    // Inside a frame the clock already holds this frame's time; a start
    // between frames (script, headless run) is where a replay starts too.
    record_.startTime = engine::Time::time();
    record_.startUnscaledTime = engine::Time::unscaledTime();
    record_.startFixedAccumulator = engine::Engine::Get().fixedAccumulator();
    record_.startFrameCount = engine::Time::frameCount();
    hasher_.TrackBattleUnits();
    for (const auto& ref : hasher_.units()) record_.placements.push_back(PlacementOf(*ref.get()));
    recording_ = true;
    ended_ = endSeen_ = false;
    frameRecorded_ = false;
    clock_ = 0;
    nextSecond_ = 1;
}

void BattleRecorder::BattleEnded() {
    if (recording_) endSeen_ = true;
}

void BattleRecorder::OnFrameBegin() {
    if (!recording_) return;
    // The frame as the engine simulates it: its real time, the game's time
    // scale and the player's speed factor (read as the engine reads it).
    const float player = engine::Time::playerTimeScale();
    FrameRun run{engine::Time::unscaledDeltaTime(), engine::Time::timeScale(), 1,
                 std::isfinite(player) ? std::max(player, 0.0f) : 1.0f};
    frameRecorded_ = true;
    auto& frames = record_.frames;
    if (!frames.empty() && frames.back().SameStep(run))
        ++frames.back().count;
    else
        frames.push_back(run);
}

void BattleRecorder::OnFrameEnd() {
    if (!recording_) return;
    NPCManager* m = NPCManager::Instance();
    if (!m) {
        // The scene went away: a battle that ended is kept, one left is not.
        if (ended_) Finish();
        recording_ = false;
        return;
    }
    // A battle started by a click inside a frame began after that frame's
    // time was taken: the replay starts between frames, so that frame is
    // neither recorded nor counted.
    if (frameRecorded_) clock_ += engine::Time::deltaTime();
    frameRecorded_ = false;
    while (clock_ + 1e-9 >= nextSecond_) {
        StateSample s = hasher_.Sample(nextSecond_);
        ++nextSecond_;
        if (onSample) onSample(s);
        record_.hashes.push_back(std::move(s));
    }
    if (endSeen_ && !ended_) {
        ended_ = true;
        record_.duration = clock_;
        record_.winner = m->BattleDrawn ? "draw" : m->TeamBCount == 0 ? "TeamA" : "TeamB";
        record_.stats = {m->TeamATotal, m->TeamBTotal, m->TeamACount, m->TeamBCount};
    }
    // The record closes with the result panel, where a script's battle-wait
    // and the headless run stop, so a replay ends on the same frame.
    if (ended_ && BattleOver()) {
        Finish();
        recording_ = false;
    }
}

void BattleRecorder::Finish() {
    // This extra sample gives only the final hash and is not added to the list of seconds.
    record_.finalHash = hasher_.Sample(nextSecond_).hash;
    if (onFinished) onFinished(record_);
    if (writeHistory) {
        std::string path;
        // If the write fails, the path of the last record written stays as it was.
        if (AddToHistory(HistoryDir(), record_, kHistorySize, &path)) lastWritten_ = path;
    }
}

}  // namespace game
