// Headless seeded battles of the "BattleTest" mix (every era and weapon) at
// growing sizes and thread counts: simulated seconds per wall-clock second,
// frame times (median, mean, p95), the whole frame's cost per unit, peak
// memory, and the target search against the literal pass loop on the same
// mid-battle registries (the two forms timed in alternating order).
//
//   battle_sim [--seconds S] [--sizes 100,500,...] [--threads 1,2,4,...]
//              [--fps N] [--to-end] [--groups 0,1,2,...] [--search-sample N]
//              [--forms tbb,threads,tbb-all,...] [--rounds N]
//
// --groups compares crowd schemes row by row: 0 is the scene's own settings,
// 1 the whole crowd stepped every frame, and G > 1 the step shared out over G
// agent groups, one group a frame. --forms compares the ways parallel work
// is run (backend, and whether small work stays on one thread), --rounds
// repeats every row that many times, each round in the opposite order.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../tests/support/battle_install.h"
#include "bench_util.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/parallel.h"
#include "engine/core/random.h"
#include "engine/core/renderer.h"
#include "engine/core/scene.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/services/services.h"
#include "engine/ui/ui.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_manager.h"
#include "game/battle/register_battle.h"
#include "game/battle/search_plan.h"
#include "game/battle/target_search.h"
#include "game/scenes/battle_test_scene.h"
#include "game/session/game_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

// The double-based duration keeps fractions, so a frame of 16,700 microseconds gives 16.7 rather
// than a whole 16.
double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// CPU seconds the whole process has used, every thread's, user and system.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// ru_maxrss is the high-water mark of the whole process, in kilobytes on Linux, hence the division
// by 1024. It does not fall when a battle is torn down, so a small row printed after a large one
// still shows the large one's peak.
double PeakMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The times are sums in microseconds; main divides them by searches for the mean. One mismatch
// turns same to false for good. With no searches it stays true, so readers must look at searches
// first, as main does when it prints "-".
struct SearchTiming {
    double literalUs = 0, fastUs = 0;
    int searches = 0;
    bool same = true;
};

// Order counts: two lists holding the same units in a different order are reported as different.
// The size check comes first because the loop indexes b with a's length.
bool SameList(const std::vector<game::NPCs>& a, const std::vector<game::NPCs>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i].AI == b[i].AI) || !(a[i].AITransform == b[i].AITransform)) return false;
    return true;
}

// Times both forms for a sample of team-A searchers over the whole team B,
// restoring each searcher's state between the two runs. Which form goes first
// alternates from one searcher to the next, so neither always finds the caches
// warmed by the other. "Same" compares the target, the attacker list entry by
// entry and the attacker count.
SearchTiming TimeSearch(game::NPCManager* m, int sample) {
    SearchTiming t;
    std::vector<game::NPCBehaviour*> searchers;
    // Registry entries whose AI reference gives null are skipped here, so the loop below can use
    // each searcher without checking it.
    for (const game::NPCs& e : m->TeamA_NPC)
        if (auto* u = e.AI.get()) searchers.push_back(u);
    if (searchers.empty()) return t;
    // Spreads the sample over the whole team instead of taking its first units. 500 searchers with
    // a sample of 20 give a stride of 25 and 20 searches. The division rounds down, so 100
    // searchers with a sample of 30 give a stride of 3 and 34 searches. The sample must be above
    // 0, which main checks before the call.
    size_t stride = std::max<size_t>(1, searchers.size() / static_cast<size_t>(sample));
    for (size_t i = 0; i < searchers.size(); i += stride) {
        game::NPCBehaviour* s = searchers[i];
        // These three fields are copied before either form runs. The run lambda puts them back
        // after each search, so the second form starts from the same values as the first, and the
        // battle later goes on with them unchanged on this searcher.
        const auto savedList = s->NPCAttackers;
        const int savedCount = s->CurrentAttackers;
        const auto savedTarget = s->TargetAI_B;
        // Read once, so both forms search from the same point. The searcher's own transform stands
        // in when Self is null.
        engine::Vector3 pos = s->Self.get() ? s->Self->position() : s->transform()->position();
        struct Outcome {
            engine::Transform* target = nullptr;
            std::vector<game::NPCs> list;
            int count = 0;
            engine::Ref<game::NPCBehaviour> targetAI;
            double us = 0;
        };
        // The clock covers the search call alone. Copying the outcome and restoring the searcher
        // come after the time is taken, and the outcome has to be copied first because the restore
        // overwrites the very fields being compared.
        auto run = [&](bool literal) {
            Outcome o;
            auto t0 = Clock::now();
            o.target = literal ? game::SearchForTargetLiteral(m->TeamA_NPC, m->TeamB_NPC, pos, s)
                               : game::SearchForTargetFast(m->TeamA_NPC, m->TeamB_NPC, pos, s);
            o.us = Ms(Clock::now() - t0) * 1000.0;
            o.list = s->NPCAttackers;
            o.count = s->CurrentAttackers;
            o.targetAI = s->TargetAI_B;
            s->NPCAttackers = savedList;
            s->CurrentAttackers = savedCount;
            s->TargetAI_B = savedTarget;
            return o;
        };
        // Even-numbered searches run the literal form first, odd ones the fast form. The
        // references below then pick the results by form rather than by running order, so each
        // time is added to the right sum.
        bool literalFirst = t.searches % 2 == 0;
        Outcome first = run(literalFirst);
        Outcome second = run(!literalFirst);
        const Outcome& lit = literalFirst ? first : second;
        const Outcome& fast = literalFirst ? second : first;
        // The result is and-ed with the earlier ones, so a later match cannot hide a mismatch. The
        // searcher's TargetAI_B is compared too, besides the returned transform.
        t.same = t.same && lit.target == fast.target && SameList(lit.list, fast.list) &&
                 lit.count == fast.count && lit.targetAI == fast.targetAI;
        t.literalUs += lit.us;
        t.fastUs += fast.us;
        ++t.searches;
    }
    return t;
}

// A form's name: the backend, then "-all" (every call spread) and/or
// "-noplan" (every unit searches itself) in any order.
struct FormParts {
    std::string backend;
    bool all = false, noplan = false;
};
FormParts SplitForm(std::string f) {
    FormParts p;
    // Repeats until a pass removes nothing, which is what lets the suffixes come in either order.
    // "tbb-all-noplan" loses "-noplan" in the first pass and "-all" in the second; the third finds
    // nothing and leaves "tbb".
    for (bool more = true; more;) {
        more = false;
        // The length test needs at least one character before the suffix, so a bare "-all" is kept
        // as a backend name and is not cut down to an empty one.
        if (f.size() > 4 && f.ends_with("-all")) {
            p.all = more = true;
            f.resize(f.size() - 4);
        }
        if (f.size() > 7 && f.ends_with("-noplan")) {
            p.noplan = more = true;
            f.resize(f.size() - 7);
        }
    }
    p.backend = f;
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 20.0;
    // Zero means no span lines; it stays so unless --every is given.
    double every = 0;
    int fps = 60;
    int searchSample = 20;
    bool toEnd = false;
    bool deadInBullet = false;
    std::vector<int> sizes, threads, groups;
    std::vector<std::string> forms;
    int rounds = 1;
    namespace cli = engine::cli;
    CLI::App app{
        "times seeded BattleTest battles\n"
        "Rows: sim/wall (>1 is faster than real time), frame ms (median, mean, p95),\n"
        "the crowd step's ms per frame (mean, p95; 0 on frames it does not step),\n"
        "physics' ms per frame (steps, and queries with their syncs; mean, p95),\n"
        "us per unit-frame (whole frame / units alive at the start), process peak MB\n"
        "so far, units left, agents in the crowd, the target search literal vs fast,\n"
        "the CPU seconds of every thread per simulated second, and the serial share:\n"
        "the part of the frame spent outside parallel regions (mean over frames).",
        "battle_sim"};
    cli::Real(app, "--seconds", seconds, 0.1, 100000,
              "simulated seconds per row (default 20); with --to-end, the most");
    cli::IntegerList(app, "--sizes", sizes, 1, 100000, "units per team (default 100,500,1000,2000)");
    cli::IntegerList(app, "--threads", threads, 1, engine::Parallel::kMaxThreads,
                     "thread counts, one row each (default 1 and every core)");
    cli::Integer(app, "--fps", fps, 1, 1000, "fixed frame rate (default 60)");
    cli::Flag(app, "--to-end", toEnd, "run each battle until a team is gone (or S seconds)");
    cli::IntegerList(app, "--groups", groups, 0, 64,
                     "crowd schemes, one row each: 0 the scene's own (default), 1 the\n"
                     "whole crowd stepped every frame, G>1 the step spread over G groups");
    cli::Integer(app, "--search-sample", searchSample, 0, 100000,
                 "searchers timed literal vs fast at 10 s (default 20; 0 skips\n"
                 "it, e.g. under a profiler: the literal form is slow at large sizes)");
    cli::Real(app, "--every", every, 0.1, 100000,
              "also a line per S simulated seconds, for how the cost moves as a\n"
              "battle goes on: sim/wall, frame mean and p95, physics and crowd\n"
              "mean, units left, bodies (and those stepped outside Bullet)");
    cli::Flag(app, "--dead-in-bullet", deadInBullet,
              "leave the shapeless dead to Bullet, as the engine once did,\n"
              "instead of stepping them itself (the baseline for that work)");
    app.add_option("--forms", forms,
                   "ways to run parallel work, one row each: tbb, threads (our pool,\n"
                   "idle workers sleep), serial; -all after a name spreads every\n"
                   "call over all threads, even work too small to pay for it;\n"
                   "-noplan after a name: every unit searches itself, no search\n"
                   "worked out ahead on every core\n"
                   "(default: the build's backend)")
        ->delimiter(',');
    cli::Integer(app, "--rounds", rounds, 1, 100,
                 "runs of every row, each round in the opposite order (default 1)");
    app.footer("0  measured\n2  a bad command line");
    // A status of 0 or more means the run ends here with that exit code; a negative one means the
    // options were read and the benchmark goes on.
    if (int status = cli::Parse(app, argc, argv); status >= 0) return status;
    if (sizes.empty()) sizes = {100, 500, 1000, 2000};
    if (groups.empty()) groups = {0};
    // The default form has to be read before the loop below, since that loop switches the backend
    // while it checks the names.
    if (forms.empty()) forms = {engine::Parallel::Backend()};
    // Tries each name before the first battle, so a mistyped form at the end of the list does not
    // cost the rows before it. The backend this leaves selected does not matter, because each row
    // selects its own.
    for (const std::string& f : forms) {
        const std::string name = SplitForm(f).backend;
        if (!engine::Parallel::SetBackend(name)) {
            std::fprintf(stderr, "battle_sim: no backend '%s' in this build\n", name.c_str());
            return 2;
        }
    }
    if (threads.empty()) {
        threads = {1};
        if (engine::Parallel::HardwareThreads() > 1) threads.push_back(engine::Parallel::HardwareThreads());
    }

    engine::Debug::SetEcho(false);
    test_support::InstallBattleModules();
    game::RegisterBattleTestScene();

    const float kFrame = 1.0f / static_cast<float>(fps);
    std::printf("battle_sim: %.0f simulated s per row%s, frame %.4f s, seed 1, %d cores\n\n", seconds,
                toEnd ? " at most (to the end)" : "", kFrame, engine::Parallel::HardwareThreads());
    std::printf("%-8s %-13s %3s %3s %8s %8s %8s %8s %8s %8s %8s %8s %8s %7s %11s %6s %8s %8s %6s %7s %6s\n",
                "form", "size", "thr", "grp", "sim/wall", "med ms", "mean ms", "p95 ms", "nav mean",
                "nav p95", "phy mean", "phy p95", "us/unit", "peakMB", "alive", "agents", "lit us", "fast us",
                "same", "cpu/sim", "serial");
    for (size_t si = 0; si < sizes.size(); ++si) {
        const int n = sizes[si];
        // Every other size runs its thread counts in the opposite order, so no
        // count always comes first (cold) or last (warm).
        struct Row {
            int th, grp;
            std::string form;
        };
        // once holds one round, with threads as the outer loop, then groups, then forms; order
        // holds the rounds joined together. Threads 1,8 with forms tbb,serial give 1/tbb,
        // 1/serial, 8/tbb, 8/serial.
        std::vector<Row> once, order;
        for (int th : threads)
            for (int g : groups)
                for (const std::string& f : forms) once.push_back({th, g, f});
        for (int r = 0; r < rounds; ++r) {
            // The size index and the round number together decide the direction. With two sizes
            // and two rounds, the first size runs forward then backward, and the second backward
            // then forward.
            if ((si + static_cast<size_t>(r)) % 2 == 1)
                order.insert(order.end(), once.rbegin(), once.rend());
            else
                order.insert(order.end(), once.begin(), once.end());
        }
        for (const Row& row : order) {
            const int th = row.th, grp = row.grp;
            const FormParts fp = SplitForm(row.form);
            engine::Parallel::SetBackend(fp.backend);
            engine::Parallel::SetAdaptive(!fp.all);
            engine::Parallel::SetThreadCount(th);
            // Each row starts over from a reset engine, a cleared log, a new game manager and the
            // same random seed, so rows of one size differ by their settings and not by what ran
            // before them. Clearing the log also keeps the "crowd is full" count at the end to
            // this row.
            engine::Engine::Get().Reset();
            engine::Physics::SetShapelessOutsideBullet(!deadInBullet);
            engine::Debug::ClearLog();
            game::GameManager::ResetInstance();
            engine::Random::InitState(1);
            game::SetBattleTestUnits(n);
            engine::SceneManager::LoadSceneNow(game::kBattleTestScene);
            game::SetSearchPlans(!fp.noplan);
            // This frame runs before StartBattle and before the counters are read, so its cost is
            // in none of the row's figures.
            engine::Engine::Get().Step(kFrame);
            // The override goes in after the scene is loaded and has run a frame, and it starts
            // from the settings then in force. An engine reset puts the crowd settings back to
            // their defaults, so a row with group 0 does not inherit the spread of an earlier row.
            if (grp > 0) {
                // The scene's settings with only the spread changed: one step of
                // the whole crowd each frame, or the step shared out over groups.
                engine::NavCrowdSettings cs = engine::Navigation::CrowdSettings();
                cs.updateInterval = 1;
                cs.avoidanceGroups = 1;
                cs.stepGroups = grp;
                engine::Navigation::SetCrowdSettings(cs);
            }
            game::NPCManager* m = game::NPCManager::Instance();
            if (!m) return 1;
            m->StartBattle();

            // The half rounds to the nearest frame. At 60 frames a second kFrame, being a float,
            // is slightly above 1/60, so 20 / kFrame comes out just below 1200 and plain
            // truncation would run 1199 frames.
            const int frames = static_cast<int>(seconds / kFrame + 0.5);
            std::vector<double> frameMs, crowdMs, physicsMs;
            // The parallel, physics, crowd and search plan counters are read as running totals.
            // Each therefore needs a starting value taken before the first timed frame, and the
            // figures are differences from it.
            double serialMs = 0, parallelBefore = engine::Parallel::ParallelSeconds();
            frameMs.reserve(static_cast<size_t>(frames));
            crowdMs.reserve(static_cast<size_t>(frames));
            physicsMs.reserve(static_cast<size_t>(frames));
            auto physicsSoFar = [] {
                engine::Physics::Stats ps = engine::Physics::GetStats();
                return ps.stepMs + ps.queryMs;
            };
            double physicsBefore = physicsSoFar();
            int crowdSteps = engine::Navigation::Stats().crowdUpdates;
            SearchTiming search;
            const game::SearchPlanStats plansBefore = game::GetSearchPlanStats();
            auto start = Clock::now();
            double cpuStart = CpuSeconds();
            // Zero turns the span lines off. Otherwise 5 s at 60 frames a second gives 300 frames,
            // and the max keeps a span shorter than one frame from rounding down to zero.
            const int everyFrames = every > 0 ? std::max(1, static_cast<int>(every / kFrame + 0.5)) : 0;
            size_t spanFirst = 0;
            auto spanStart = start;
            // Summarises the frames since the previous span line. One index runs through frameMs,
            // physicsMs and crowdMs, so it must be called after the current frame has been added
            // to all three.
            auto printSpan = [&](int f) {
                // Taken before the summary is worked out, so that work is not counted in the span.
                // spanStart is read afresh after printing for the same reason.
                auto now = Clock::now();
                std::vector<double> span(frameMs.begin() + static_cast<long>(spanFirst), frameMs.end());
                bench::Summary fs = bench::Summarise(span);
                double phy = 0, nav = 0;
                for (size_t i = spanFirst; i < frameMs.size(); ++i) {
                    phy += physicsMs[i];
                    nav += crowdMs[i];
                }
                // k frames stand for k * kFrame simulated seconds: 300 frames at 60 a second that
                // took 2.5 s of wall time print a sim/wall of 2.00.
                const double k = static_cast<double>(span.size());
                engine::Physics::Stats ps = engine::Physics::GetStats();
                std::printf(
                    "  %6.1f s: sim/wall %5.2f, frame mean %6.2f p95 %6.2f ms, physics %6.2f, crowd %5.2f, "
                    "alive %d/%d, bodies %d (%d outside Bullet)\n",
                    (f + 1) * kFrame, k * kFrame / (Ms(now - spanStart) / 1000.0), fs.mean, fs.p95, phy / k,
                    nav / k, m->TeamACount, m->TeamBCount, ps.bodies, ps.freeBodies);
                std::fflush(stdout);
                spanFirst = frameMs.size();
                spanStart = Clock::now();
            };
            for (int f = 0; f < frames; ++f) {
                auto a = Clock::now();
                engine::Engine::Get().Step(kFrame);
                frameMs.push_back(Ms(Clock::now() - a));
                const double parallelNow = engine::Parallel::ParallelSeconds();
                // Whatever part of the frame was not spent inside parallel regions counts as
                // serial. The counter is in seconds and the frame in milliseconds: a 10 ms frame
                // during which the counter grew by 0.006 adds 4 ms.
                serialMs += frameMs.back() - (parallelNow - parallelBefore) * 1000.0;
                parallelBefore = parallelNow;
                // Physics' own share: its steps, and the queries with their syncs.
                double physicsNow = physicsSoFar();
                physicsMs.push_back(physicsNow - physicsBefore);
                physicsBefore = physicsNow;
                // The crowd's own share of the frame: zero on frames it did not step.
                engine::NavStats ns = engine::Navigation::Stats();
                // lastCrowdMs describes the latest crowd step, which may belong to an earlier
                // frame. Comparing the update count tells whether this frame stepped the crowd, so
                // an old time is not counted twice.
                crowdMs.push_back(ns.crowdUpdates != crowdSteps ? ns.lastCrowdMs : 0.0);
                crowdSteps = ns.crowdUpdates;
                // Mid-battle, when the engagement counts have spread.
                if (searchSample > 0 && f == std::min(frames - 1, static_cast<int>(10.0f / kFrame))) {
                    auto pause = Clock::now();
                    double cpuPause = CpuSeconds();
                    search = TimeSearch(m, searchSample);
                    // Moving the start forward by the length of the pause takes the sample out of
                    // the row's wall time, and the next line does the same for CPU time. The span
                    // printing below is taken out in the same way.
                    start += Clock::now() - pause;
                    cpuStart += CpuSeconds() - cpuPause;
                }
                // Counting from f + 1 closes a 300-frame span after frame index 299. Frames left
                // over after the last full span get no line of their own, but they still count in
                // the row.
                if (everyFrames && (f + 1) % everyFrames == 0) {
                    auto pause = Clock::now();
                    double cpuPause = CpuSeconds();
                    printSpan(f);
                    start += Clock::now() - pause;
                    cpuStart += CpuSeconds() - cpuPause;
                }
                // Checked after the frame has been recorded, so the deciding frame is part of the
                // figures. Without --to-end the row runs its full length even when one team is
                // gone.
                if (toEnd && (m->TeamACount == 0 || m->TeamBCount == 0)) break;
            }
            double wall = Ms(Clock::now() - start) / 1000.0;
            double cpu = CpuSeconds() - cpuStart;
            // Uses the number of frames really run, not the number planned, so a battle that ended
            // early still gets a correct sim/wall and CPU cost per simulated second.
            double simulated = frameMs.size() * static_cast<double>(kFrame);
            double mean = 0;
            for (double v : frameMs) mean += v;
            mean /= std::max<size_t>(1, frameMs.size());
            // Sorting loses the frame order, so it has to wait until the loop is over: printSpan
            // picks out its spans by frame number.
            std::sort(frameMs.begin(), frameMs.end());
            double med = frameMs[frameMs.size() / 2];
            double p95 = frameMs[std::min(frameMs.size() - 1, frameMs.size() * 95 / 100)];
            double crowdMean = 0;
            for (double v : crowdMs) crowdMean += v;
            crowdMean /= std::max<size_t>(1, crowdMs.size());
            std::sort(crowdMs.begin(), crowdMs.end());
            // The index is worked out in whole numbers: with 1200 frames it is 1200 * 95 / 100 =
            // 1140 in the sorted list.
            double crowdP95 =
                crowdMs.empty() ? 0 : crowdMs[std::min(crowdMs.size() - 1, crowdMs.size() * 95 / 100)];
            double physicsMean = 0;
            for (double v : physicsMs) physicsMean += v;
            physicsMean /= std::max<size_t>(1, physicsMs.size());
            std::sort(physicsMs.begin(), physicsMs.end());
            double physicsP95 = physicsMs.empty()
                                    ? 0
                                    : physicsMs[std::min(physicsMs.size() - 1, physicsMs.size() * 95 / 100)];
            double lit = search.searches ? search.literalUs / search.searches : 0;
            double fast = search.searches ? search.fastUs / search.searches : 0;
            char label[48];
            std::snprintf(label, sizeof label, "%d v %d", n, n);
            char alive[32];
            std::snprintf(alive, sizeof alive, "%d/%d", m->TeamACount, m->TeamBCount);
            // The cost per unit divides by both teams' starting size, even after losses: 500 a
            // side with a mean frame of 8 ms gives 8000 / 1000 = 8 us. The last column divides the
            // mean serial time by the mean frame time, so 2.5 ms of a 10 ms frame prints 25%.
            std::printf(
                "%-8s %-13s %3d %3d %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %7.0f %11s %6d "
                "%8.1f "
                "%8.2f %6s %7.2f %5.0f%%\n",
                row.form.c_str(), label, th, grp, simulated / wall, med, mean, p95, crowdMean, crowdP95,
                physicsMean, physicsP95, mean * 1000.0 / (2.0 * n), PeakMb(), alive,
                engine::Navigation::AgentCount(), lit, fast,
                search.searches == 0 ? "-"
                : search.same        ? "yes"
                                     : "NO",
                cpu / simulated,
                mean > 0 ? 100.0 * serialMs / static_cast<double>(frameMs.size()) / mean : 0.0);
            // The plan counters are compared with the reading taken before the first timed frame,
            // which leaves out searches counted before this row's timing began.
            const game::SearchPlanStats plans = game::GetSearchPlanStats();
            std::printf("  planned searches: %llu taken, %llu searched again\n",
                        static_cast<unsigned long long>(plans.taken - plansBefore.taken),
                        static_cast<unsigned long long>(plans.stale - plansBefore.stale));
            // "NOT ended" means the time limit came first, with units left on both sides, so the
            // row's figures describe an unfinished battle.
            if (toEnd)
                std::printf("  %s after %.1f simulated s; \"crowd is full\" lines: %d\n",
                            m->TeamACount == 0 || m->TeamBCount == 0 ? "ended" : "NOT ended", simulated,
                            engine::Debug::Count("the crowd is full"));
            // Pushes each finished row out at once, so a long run sent to a file or a pipe can be
            // followed while it is going.
            std::fflush(stdout);
        }
    }
    // The reset at the head of the loop clears the row before it, so the last row's battle still
    // has to be cleared here.
    engine::Engine::Get().Reset();
    return 0;
}
