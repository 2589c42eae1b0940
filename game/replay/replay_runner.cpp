/*
 * Rebuilds a recorded battle and checks that it plays the same again. SetUpRecordedBattle builds
 * the scene, places the units, restores clock and random state and starts the battle; ReplayRecord
 * then feeds the recorded frames to the caller's stepper. While they run, the battle recorder
 * records the new battle and hands its samples and its result to two callbacks, which compare them
 * with the record. The first difference ends the replay as a desync with a message and a JSON
 * report. Engine time, the random source, GameManager and the recorder are shared state that a
 * replay overwrites.
 */
#include "game/replay/replay_runner.h"

#include <bit>
#include <cstdio>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/host/launch_options.h"
#include "engine/nav/navigation.h"
#include "game/army/npc_spawner.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_manager.h"
#include "game/battle/register_battle.h"
#include "game/replay/battle_recorder.h"
#include "game/replay/content_digest.h"
#include "game/replay/place_unit.h"
#include "game/replay/replay_hooks.h"
#include "game/session/game_manager.h"

namespace game {

namespace {

// Team 0 is team A, any other value team B. A spawner's own reference is returned as it is, even
// when empty; the search by object name serves only scenes without a battle manager or without a
// spawner on it.
engine::Transform* TeamParent(int team) {
    NPCManager* m = NPCManager::Instance();
    if (m)
        if (auto* spawner = m->gameObject->GetComponent<NPCSpawner>())
            return team == 0 ? spawner->TeamAObjects.get() : spawner->TeamBObjects.get();
    engine::GameObject* g = engine::GameObject::Find(team == 0 ? "TeamAObjects" : "TeamBObjects");
    return g ? g->transform : nullptr;
}

// Floats are compared by their bits, since a replay has to start from the identical pose: 0.0 and
// -0.0 count as different here, though == would call them equal.
bool SamePlacement(const Placement& a, const Placement& b) {
    auto same = [](float x, float y) { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y); };
    return a.team == b.team && a.id == b.id && a.upgrade == b.upgrade && same(a.position.x, b.position.x) &&
           same(a.position.y, b.position.y) && same(a.position.z, b.position.z) &&
           same(a.rotation.x, b.rotation.x) && same(a.rotation.y, b.rotation.y) &&
           same(a.rotation.z, b.rotation.z) && same(a.rotation.w, b.rotation.w);
}

engine::Json DescribeUnit(const BattleRecord& r, uint32_t index) {
    engine::Json u = {{"index", index}};
    // An index beyond the recorded placements yields the index alone; the desync message then
    // falls back to team "?" and ID -1.
    if (index < r.placements.size()) {
        const Placement& p = r.placements[index];
        u["team"] = TeamName(p.team);
        u["id"] = p.id;
        u["placedAt"] = engine::Json::array({p.position.x, p.position.y, p.position.z});
    }
    return u;
}

// The first unit whose hash differs between two samples, or -1.
long long FirstDifferentUnit(const StateSample& want, const StateSample& got) {
    // Both lists hold living units in start order, so at the first mismatch the smaller index is
    // the unit that differs or is absent from one side. With units 0, 1, 2 wanted and 0, 2 found,
    // position 1 compares 1 with 2 and unit 1 is reported.
    size_t i = 0;
    for (; i < want.units.size() && i < got.units.size(); ++i) {
        if (want.units[i] == got.units[i]) continue;
        return std::min(want.units[i].index, got.units[i].index);
    }
    // One list is the beginning of the other, so the first extra unit of the longer one is the
    // difference.
    if (i < want.units.size()) return want.units[i].index;
    if (i < got.units.size()) return got.units[i].index;
    return -1;
}

}  // namespace

// Returns only the first difference, in the order winner, duration, statistics, final hash, so a
// readable field is named before the hash, which says only that something differs.
std::string ResultDifference(const BattleRecord& want, const BattleRecord& got) {
    auto differs = [](const std::string& field, const std::string& a, const std::string& b) {
        return field + " is " + b + ", the record has " + a;
    };
    if (want.winner != got.winner) return differs("result.winner", want.winner, got.winner);
    // Both are the same sum of the same floats; any difference is a changed record.
    if (std::bit_cast<uint64_t>(want.duration) != std::bit_cast<uint64_t>(got.duration))
        return differs("result.duration", engine::DumpJson(want.duration), engine::DumpJson(got.duration));
    const std::pair<const char*, std::pair<int, int>> stats[] = {
        {"statistics.TeamATotal", {want.stats.TeamATotal, got.stats.TeamATotal}},
        {"statistics.TeamBTotal", {want.stats.TeamBTotal, got.stats.TeamBTotal}},
        {"statistics.TeamACount", {want.stats.TeamACount, got.stats.TeamACount}},
        {"statistics.TeamBCount", {want.stats.TeamBCount, got.stats.TeamBCount}},
    };
    for (const auto& [field, v] : stats)
        if (v.first != v.second) return differs(field, std::to_string(v.first), std::to_string(v.second));
    if (want.finalHash != got.finalHash)
        return differs("finalHash", HashHex(want.finalHash), HashHex(got.finalHash));
    return {};
}

// Different content refuses the record, while a different game version only sets `warning` and
// still returns true. SetUpRecordedBattle and ReplayRecord do not make this check, so a caller has
// to do it before playing a record.
bool CheckRecordFits(const BattleRecord& record, std::string& error, std::string& warning) {
    const std::string here = CurrentContentDigest();
    if (record.contentDigest != here) {
        error = "contentDigest: the record was made with other content (" +
                record.contentDigest.substr(0, 12) + "...) than this game's (" + here.substr(0, 12) +
                "...); it would not play the same battle";
        return false;
    }
    if (record.gameVersion != kGameVersion)
        warning = "gameVersion: recorded by \"" + record.gameVersion + "\", played by \"" + kGameVersion +
                  "\"; the hashes show whether it still plays the same";
    return true;
}

// The order matters: session values, scene, units, two frames to settle, clock and random state,
// start. A failure returns at once and leaves what was built so far in place, so the caller cannot
// count on the earlier scene after a false.
bool SetUpRecordedBattle(const BattleRecord& record, std::string& error, bool restoreStart,
                         const std::function<std::string(size_t)>& unitName) {
    GameManager& gm = GameManager::Instance();
    // Written before the scene is built, so that code running during the build already finds the
    // recorded level and sandbox mode.
    gm.CurrentLevel = record.level;
    gm.Sandbox = record.sandbox;
    gm.SessionStatus = 1;
    const bool test = record.scene == kTestFieldScene;
    bool built = false;
    if (test)
        built =
            ReplayHooks().BuildEmptyTestField && ReplayHooks().BuildEmptyTestField(record.battleTestUnits);
    else
        built = engine::SceneManager::LoadSceneNow(record.scene);
    if (!built) return error = "scene: cannot build \"" + record.scene + "\"", false;
    // A level brings its own team B; the player placed team A only.
    const bool levelOwnsTeamB = !test && !record.sandbox;
    // Runs after the scene is built, because the search needs its navigation data, and goes
    // through the whole list before the first unit is placed. ReplayRecord gives no `unitName`, so
    // a record is replayed without this check.
    if (unitName)
        for (size_t i = 0; i < record.placements.size(); ++i) {
            const engine::Vector3 at = record.placements[i].position;
            engine::Vector3 ground;
            if (engine::Navigation::FindNearest(at, ground, kWalkableReach)) continue;
            char where[96];
            std::snprintf(where, sizeof where, "(%g, %g, %g)", static_cast<double>(at.x),
                          static_cast<double>(at.y), static_cast<double>(at.z));
            return error = unitName(i) + ".position: no walkable ground within " +
                           std::to_string(static_cast<int>(kWalkableReach)) + " m of " + where +
                           "; the unit could never move",
                   false;
        }
    for (size_t i = 0; i < record.placements.size(); ++i) {
        const Placement& p = record.placements[i];
        // Placing these as well would put every team B unit of a level on the field twice.
        if (levelOwnsTeamB && p.team == 1) continue;
        if (!InstantiatePlacement(p, TeamParent(p.team)))
            return error = (unitName ? unitName(i) : "placements[" + std::to_string(i) + "]") +
                           ".id: no unit template " + std::to_string(p.id),
                   false;
    }
    // Two frames: every unit starts and registers, as before a recorded start.
    const float dt = engine::Launch().FrameTime();
    for (int i = 0; i < 2; ++i) engine::Engine::Get().Step(dt);
    NPCManager* m = NPCManager::Instance();
    if (!m) return error = "scene: \"" + record.scene + "\" has no battle manager", false;
    // Done after the two frames above, which move the clock and may draw random numbers; restored
    // any earlier, the battle would start from a later state than the recorded one.
    if (restoreStart) {
        engine::Time::time() = record.startTime;
        engine::Time::unscaledTime() = record.startUnscaledTime;
        engine::Time::frameCount() = record.startFrameCount;
        engine::Engine::Get().SetFixedAccumulator(record.startFixedAccumulator);
        if (!engine::Random::LoadState(record.randomState))
            return error = "randomState: not a generator state", false;
    }
    m->StartBattle();
    // The recorder's state serves as proof of the start; without a recording, ReplayRecord would
    // get neither samples nor a result to compare.
    if (!BattleRecorder::Get().recording()) return error = "placements: the battle did not start", false;
    return true;
}

// Status starts as Agreed and stays so only if no check below objects. Every return after the
// callbacks are set goes through `done`, because they refer to local variables of this call and
// must not outlive it.
ReplayResult ReplayRecord(const BattleRecord& record, const FrameStepper& step) {
    ReplayResult out;
    BattleRecorder& rec = BattleRecorder::Get();
    rec.writeHistory = false;
    size_t nextHash = 0;
    bool desync = false, finished = false;
    int64_t frame = 0, finishedAt = -1;
    BattleRecord got;
    // Called for each sample the recorder takes. Samples are matched in order, the next one of the
    // record against the next one of the replay; after the first desync the rest are ignored, so
    // the report keeps the earliest cause.
    rec.onSample = [&](const StateSample& s) {
        if (desync) return;
        if (nextHash >= record.hashes.size()) {
            desync = true;
            out.message =
                "second " + std::to_string(s.second) + ": the replay runs on past the recorded battle";
            out.report = {{"replay", "desync"}, {"second", s.second}, {"reason", "longer than the record"}};
            return;
        }
        const StateSample& want = record.hashes[nextHash++];
        // The per-unit list is checked too: a record whose list was changed
        // or emptied does not describe this battle.
        if (want.second == s.second && want.hash == s.hash && want.units == s.units) {
            out.secondsChecked = s.second;
            return;
        }
        desync = true;
        const long long unit = FirstDifferentUnit(want, s);
        out.report = {{"replay", "desync"},
                      {"second", s.second},
                      {"expected", HashHex(want.hash)},
                      {"actual", HashHex(s.hash)}};
        out.message = "second " + std::to_string(s.second) + ": state hash " + HashHex(s.hash) +
                      ", the record has " + HashHex(want.hash);
        // The two special cases replace the general message: a different second means the samples
        // are out of step, and an equal hash means that only the per-unit list disagrees.
        if (want.second != s.second) {
            out.message = "second " + std::to_string(s.second) + ": the record's next sample is second " +
                          std::to_string(want.second);
            out.report["reason"] = "sample seconds";
        } else if (want.hash == s.hash) {
            out.message = "second " + std::to_string(s.second) +
                          ": the state hash agrees but the record's per-unit hashes do not";
            out.report["reason"] = "per-unit hashes";
        }
        if (unit >= 0) {
            out.report["unit"] = DescribeUnit(record, static_cast<uint32_t>(unit));
            const engine::Json& u = out.report["unit"];
            out.message += "; first unit that differs: #" + std::to_string(unit) + " (" +
                           u.value("team", std::string("?")) + ", ID " + std::to_string(u.value("id", -1)) +
                           ")";
        }
    };
    rec.onFinished = [&](const BattleRecord& r) {
        finished = true;
        // `frame` is raised before each step, so it counts from 1 and a battle that ends during
        // the last recorded frame has `finishedAt` equal to the record's frame count. Raising it
        // after the step would make every good replay appear one frame short.
        finishedAt = frame;
        got = r;
    };
    auto done = [&] {
        rec.onSample = nullptr;
        rec.onFinished = nullptr;
        out.frames = frame;
        // A desync overrides any status set before, so the places that find one only need to set
        // the flag, message and report.
        if (desync) out.status = ReplayResult::Status::Desync;
        return out;
    };
    std::string error;
    if (!SetUpRecordedBattle(record, error)) {
        out.status = ReplayResult::Status::Refused;
        out.message = error;
        out.report = {{"replay", "refused"}, {"error", error}};
        return done();
    }
    // Compares what the recorder noted at the start with the record before any recorded frame
    // runs. Team B of a level is covered too, although the setup leaves those units to the scene.
    for (size_t i = 0; i < record.placements.size() && i < rec.current().placements.size(); ++i) {
        if (SamePlacement(record.placements[i], rec.current().placements[i])) continue;
        desync = true;
        out.message = "second 0: unit #" + std::to_string(i) + " does not stand where the record placed it";
        out.report = {
            {"replay", "desync"}, {"second", 0}, {"unit", DescribeUnit(record, static_cast<uint32_t>(i))}};
        return done();
    }
    if (record.placements.size() != rec.current().placements.size()) {
        desync = true;
        out.message = "second 0: " + std::to_string(rec.current().placements.size()) +
                      " units, the record has " + std::to_string(record.placements.size());
        out.report = {{"replay", "desync"}, {"second", 0}, {"reason", "unit count"}};
        return done();
    }
    const int64_t total = record.FrameCount();
    // A run stands for `count` equal frames: a count of 3 makes three steps with the same dt and
    // speeds. Once `desync` or `finished` is set, the inner loop of each later run ends before its
    // first step.
    for (const FrameRun& run : record.frames) {
        for (int64_t k = 0; k < run.count && !desync && !finished; ++k) {
            // The frame as recorded: the player's speed as it was then, and
            // no fast forward of its own (its extra frames are in the record).
            engine::Time::timeScale() = run.timeScale;
            engine::Time::playerTimeScale() = run.playerScale;
            engine::Time::playerFramesPerStep() = 1;
            ++frame;
            if (!step(run.dt)) {
                out.status = ReplayResult::Status::Stopped;
                out.message = "stopped by the player at frame " + std::to_string(frame);
                out.report = {{"replay", "stopped"}, {"frame", frame}};
                return done();
            }
        }
    }
    if (desync) return done();
    // Only a battle that ended on the recorded last frame is compared field by field, so the
    // message can name the field; an early, late or missing end is left to the check below.
    if (std::string what = ResultDifference(record, got); finished && finishedAt == total && !what.empty()) {
        desync = true;
        out.message = "the battle's result differs from the record's: " + what;
        // The last agreeing sample closed `secondsChecked`, so the difference arose after it: with
        // 42 seconds checked, the report names second 43.
        out.report = {{"replay", "desync"}, {"second", out.secondsChecked + 1}, {"reason", out.message}};
        return done();
    }
    // Takes the remaining cases: no end within the recorded frames, an end before the last of
    // them, or recorded samples that the replay never reached.
    if (!finished || finishedAt != total || got.winner != record.winner ||
        got.finalHash != record.finalHash || nextHash != record.hashes.size()) {
        desync = true;
        out.message =
            finished ? "the battle ended at frame " + std::to_string(finishedAt) + " with " + got.winner +
                           " winning, final hash " + HashHex(got.finalHash) + "; the record: frame " +
                           std::to_string(total) + ", " + record.winner + ", " + HashHex(record.finalHash)
                     : "the battle had not ended after the record's " + std::to_string(total) + " frames";
        out.report = {{"replay", "desync"}, {"second", out.secondsChecked + 1}, {"reason", out.message}};
        return done();
    }
    out.report = {{"replay", "ok"},           {"seconds", out.secondsChecked},
                  {"frames", frame},          {"winner", got.winner},
                  {"duration", got.duration}, {"finalHash", HashHex(got.finalHash)},
                  {"battle", DumpBattle()}};
    return done();
}

}  // namespace game
