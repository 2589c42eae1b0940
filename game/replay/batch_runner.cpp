/*
 * Reads a list of battles, plays one of them to a JSON result line, and spreads a whole list over
 * threads while printing in list order. ParseBatch checks every entry before anything runs.
 * RunBatchBattle turns an entry into a BattleRecord, sets it up and steps frames until the
 * recorder reports the end or the time limit is reached. RunBatchOnThreads knows nothing of
 * battles beyond their names: it hands out indices, and the caller's runOne does the playing.
 */
#include "game/replay/batch_runner.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/host/launch_options.h"
#include "game/battle/npc_manager.h"
#include "game/battle/register_battle.h"
#include "game/replay/battle_recorder.h"
#include "game/replay/outside_file.h"
#include "game/replay/replay_hooks.h"

namespace game {

// The first bad entry fails the whole list, though `out` may then still hold the entries before
// it.
bool ParseBatch(const engine::Json& doc, std::vector<BatchBattle>& out, std::string& error) {
    out.clear();
    if (!doc.is_object()) return error = "the list is not an object", false;
    auto format = doc.find("format");
    if (format == doc.end() || *format != "armybattle-batch")
        return error = "format: expected \"armybattle-batch\"", false;
    auto battles = doc.find("battles");
    if (battles == doc.end() || !battles->is_array() || battles->size() > kMaxBatchBattles)
        return error = "battles: expected a list of at most " + std::to_string(kMaxBatchBattles), false;
    for (size_t i = 0; i < battles->size(); ++i) {
        const engine::Json& b = (*battles)[i];
        const std::string at = "battles[" + std::to_string(i) + "]";
        if (!b.is_object()) return error = at + ": not an object", false;
        BatchBattle battle;
        // Entries without a name are numbered from 1, while error texts and the "battle" field of
        // the result count from 0.
        battle.name = "battle " + std::to_string(i + 1);
        if (auto n = b.find("name"); n != b.end()) {
            if (!n->is_string() || n->get_ref<const std::string&>().size() > 128)
                return error = at + ".name: expected a string of at most 128 bytes", false;
            battle.name = n->get<std::string>();
        }
        auto seed = b.find("seed");
        if (seed == b.end() || !seed->is_number_unsigned())
            return error = at + ".seed: expected a whole number >= 0", false;
        battle.seed = seed->get<uint64_t>();
        if (auto f = b.find("field"); f != b.end()) {
            if (!f->is_number_integer() || *f < 0 || *f > 10000)
                return error = at + ".field: expected 0 to 10000 units per team", false;
            battle.field = f->get<int>();
        }
        if (auto m = b.find("maxSeconds"); m != b.end()) {
            // Written as a negated comparison so that NaN is refused as well.
            if (!m->is_number() || !(m->get<double>() > 0) || m->get<double>() > 86400)
                return error = at + ".maxSeconds: expected seconds from 0 to 86400", false;
            battle.maxSeconds = m->get<double>();
        }
        for (int team = 0; team < 2; ++team) {
            const char* key = team == 0 ? "teamA" : "teamB";
            auto l = b.find(key);
            std::string why;
            if (l == b.end()) return error = at + "." + key + ": missing", false;
            // The team index is passed as forcedTeam, so the side a unit fights on comes from the
            // key it is listed under and not from its own "team" field.
            if (!LayoutFromJson(*l, team == 0 ? battle.teamA : battle.teamB, why, team))
                return error = at + "." + key + "." + why, false;
        }
        out.push_back(std::move(battle));
    }
    return true;
}

bool ReadBatchFile(const std::string& path, std::vector<BatchBattle>& out, std::string& error) {
    std::string text, why;
    if (!ReadBoundedFile(path, kMaxBatchBytes, text, why)) return error = path + ": " + why, false;
    engine::Json doc;
    // The depth limit is higher than the 8 for a layout file because whole layouts are nested
    // inside the list.
    if (!engine::ParseJson(text, doc, &why, 12)) return error = path + ": not JSON (" + why + ")", false;
    if (!ParseBatch(doc, out, why)) return error = path + ": " + why, false;
    return true;
}

engine::Json RunBatchBattle(const BatchBattle& battle, size_t index, const FrameStepper& step) {
    engine::Json line = {{"battle", index}, {"name", battle.name}, {"seed", battle.seed}};
    BattleRecord setup;
    setup.scene = kTestFieldScene;
    // Without a field size the larger army decides: 30 against 45 units gives 45. Two empty armies
    // still give 1.
    setup.battleTestUnits = battle.field > 0
                                ? battle.field
                                : static_cast<int>(std::max<size_t>(
                                      1, std::max(battle.teamA.units.size(), battle.teamB.units.size())));
    // Team A must come first, since unitName tells the teams apart by index alone.
    setup.placements = battle.teamA.units;
    setup.placements.insert(setup.placements.end(), battle.teamB.units.begin(), battle.teamB.units.end());
    BattleRecorder& rec = BattleRecorder::Get();
    // Keeps batch battles out of the battle history. The flag is not set back here.
    rec.writeHistory = false;
    bool finished = false;
    BattleRecord got;
    // The callback refers to locals of this function, so it is cleared on both the error return
    // and the normal path before they go out of scope.
    rec.onFinished = [&](const BattleRecord& r) {
        finished = true;
        got = r;
    };
    // Seeded before the set-up, so random draws made there also follow from the battle's seed.
    engine::Random::InitState(battle.seed);
    std::string error;
    const size_t teamA = battle.teamA.units.size();
    // Turns an index in the joined list back into the caller's terms: with 3 units in team A,
    // index 4 is teamB.units[1].
    auto unitName = [teamA](size_t i) {
        return i < teamA ? "teamA.units[" + std::to_string(i) + "]"
                         : "teamB.units[" + std::to_string(i - teamA) + "]";
    };
    if (!SetUpRecordedBattle(setup, error, false, unitName)) {
        rec.onFinished = nullptr;
        line["result"] = "error";
        line["error"] = error;
        return line;
    }
    const float dt = engine::Launch().FrameTime();
    // The division is cut to a whole number, so one frame is added; even a limit shorter than one
    // frame allows a single step. The loop also ends early when step returns false.
    const int64_t limit = static_cast<int64_t>(battle.maxSeconds / dt) + 1;
    int64_t frames = 0;
    while (!finished && frames < limit && step(dt)) ++frames;
    rec.onFinished = nullptr;
    NPCManager* m = NPCManager::Instance();
    // A battle stopped by the limit or by step is "unfinished", which IsErrorLine does not count
    // as a failure. Its duration and hash then come from the current clock and state instead of
    // the finished record.
    line["result"] = finished ? got.winner : "unfinished";
    line["duration"] = finished ? got.duration : engine::Time::time();
    line["frames"] = frames;
    line["survivors"] = {{"TeamA", m ? m->TeamACount : 0}, {"TeamB", m ? m->TeamBCount : 0}};
    line["finalHash"] = HashHex(finished ? got.finalHash : rec.hasher().Sample(0).hash);
    return line;
}

namespace {
// A line that is not a JSON object counts as an error too.
bool IsErrorLine(const std::string& line) {
    engine::Json parsed;
    return !engine::ParseJson(line, parsed) || !parsed.is_object() || parsed.value("result", "") == "error";
}
}  // namespace

int RunBatchOnThreads(const std::vector<BatchBattle>& battles, int jobs,
                      const std::function<std::string(const BatchBattle&, size_t)>& runOne,
                      const std::function<void(const std::string& line)>& print) {
    const size_t n = battles.size();
    // An empty optional means the battle is not done yet; the vector has its full size from the
    // start, so no slot moves while workers run.
    std::vector<std::optional<std::string>> lines(n);
    std::mutex m;
    std::condition_variable ready;
    std::atomic<size_t> next{0};
    auto work = [&] {
        // fetch_add gives each index to exactly one worker, and a worker leaves once it draws an
        // index past the end.
        for (size_t i; (i = next.fetch_add(1)) < n;) {
            std::string line;
            // An exception leaving a thread function would end the process, so it becomes an error
            // line in the battle's slot, which the printing loop is waiting for.
            try {
                line = runOne(battles[i], i);
            } catch (const std::exception& e) {
                line = engine::DumpJson({{"battle", i},
                                         {"name", battles[i].name},
                                         {"result", "error"},
                                         {"error", std::string("the battle stopped: ") + e.what()}});
            }
            std::lock_guard<std::mutex> lock(m);
            lines[i] = std::move(line);
            // One wake-up is enough, since only the calling thread waits.
            ready.notify_one();
        }
    };
    std::vector<std::thread> pool;
    // Zero or negative jobs still give one thread, and there are never more threads than battles.
    // An empty list starts none.
    const size_t threads = std::min(n, static_cast<size_t>(std::max(1, jobs)));
    for (size_t t = 0; t < threads; ++t) pool.emplace_back(work);
    int failed = 0;
    for (size_t printed = 0; printed < n; ++printed) {
        std::string line;
        {
            std::unique_lock<std::mutex> lock(m);
            // The condition is tested before sleeping, so a line finished earlier is not missed.
            ready.wait(lock, [&] { return lines[printed].has_value(); });
            line = std::move(*lines[printed]);
        }
        if (IsErrorLine(line)) ++failed;
        // Called without the lock, so slow output does not hold up the workers.
        print(line);
    }
    // The workers use this function's locals by reference and must end before it returns.
    for (std::thread& t : pool) t.join();
    return failed;
}

}  // namespace game
