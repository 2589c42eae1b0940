// What the per-second state hash of battle records costs, at 1,000 v 1,000 by
// default. One seeded battle runs with the recorder on, so every simulated
// second takes a hash inside its frame; between frames the same hash of the
// same units is timed on its own, before the frame on even frames and after it
// on odd ones. The baseline is the battle frame itself.
//
//   state_hash [--units N] [--seconds S] [--help]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/support/battle_install.h"
#include "bench_util.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/storage/paths.h"
#include "game/battle/battle_events.h"
#include "game/battle/npc_manager.h"
#include "game/replay/battle_recorder.h"
#include "game/scenes/battle_test_scene.h"
#include "game/session/game_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

// The floating-point duration keeps fractions of a millisecond, so a run of 250 microseconds comes
// out as 0.25; a whole-millisecond count would make it 0.
double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The battle is torn down here, before exit: the recorder is a function
// static whose engine hooks point at it, so objects left for exit-time
// destructors would call back into a recorder that may already be gone.
int TearDown(int status) {
    engine::Engine::Get().Reset();
    game::BattleEvents() = {};
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    int units = 1000;
    double seconds = 20;
    CLI::App app{
        "times the battle record's state hash against the battle frame\n"
        "Runs a seeded \"BattleTest\" battle of N units per team over S simulated\n"
        "seconds and prints median, mean and p95 of both and the share of a frame the\n"
        "hash costs (one hash per simulated second, 60 frames per second).",
        "state_hash"};
    engine::cli::Integer(app, "--units", units, 1, 100000, "units per team (default 1000)");
    engine::cli::Real(app, "--seconds", seconds, 1, 100000, "simulated seconds (default 20)");
    app.footer("0  measured\n1  the battle did not start\n2  a bad command line");
    if (int status = engine::cli::Parse(app, argc, argv); status >= 0) return status;
    engine::Debug::SetEcho(false);
    test_support::InstallBattleModules();
    game::RegisterBattleTestScene();
    game::BattleRecorder& recorder = game::BattleRecorder::Get();
    recorder.Install();
    game::BattleEvents().Started = [&recorder] { recorder.BattleStarted(); };
    game::BattleEvents().Ended = [&recorder] { recorder.BattleEnded(); };
    recorder.writeHistory = false;

    constexpr float kFrame = 1.0f / 60.0f;
    engine::Random::InitState(1);
    game::SetBattleTestUnits(units);
    engine::SceneManager::LoadSceneNow(game::kBattleTestScene);
    engine::Engine::Get().Step(kFrame);
    game::NPCManager* m = game::NPCManager::Instance();
    if (!m) return TearDown(1);
    m->StartBattle();
    if (!recorder.recording()) return TearDown(1);

    const int frames = static_cast<int>(seconds / kFrame + 0.5);
    std::vector<double> frameMs, hashMs;
    uint64_t sink = 0;
    auto timeHash = [&] {
        auto a = Clock::now();
        sink ^= recorder.hasher().Sample(0).hash;
        hashMs.push_back(Ms(Clock::now() - a));
    };
    for (int f = 0; f < frames && recorder.recording(); ++f) {
        if (f % 2 == 0) timeHash();
        auto a = Clock::now();
        engine::Engine::Get().Step(kFrame);
        frameMs.push_back(Ms(Clock::now() - a));
        if (f % 2 == 1 && recorder.recording()) timeHash();
    }
    const bench::Summary fr = bench::Summarise(frameMs), h = bench::Summarise(hashMs);
    std::printf("state_hash: %d v %d units, %zu frames, %zu recorded seconds (check %016llx)\n", units, units,
                frameMs.size(), recorder.current().hashes.size(), static_cast<unsigned long long>(sink));
    std::printf("%-22s %10s %10s %10s\n", "", "median ms", "mean ms", "p95 ms");
    std::printf("%-22s %10.4f %10.4f %10.4f\n", "battle frame", fr.median, fr.mean, fr.p95);
    std::printf("%-22s %10.4f %10.4f %10.4f\n", "state hash", h.median, h.mean, h.p95);
    std::printf("hash per frame (1 in 60): %.4f%% of a median frame, %.4f%% of a mean frame\n",
                100.0 * h.median / 60.0 / fr.median, 100.0 * h.mean / 60.0 / fr.mean);
    std::printf("a hash on every frame would be: %.3f%% of a median frame\n", 100.0 * h.median / fr.median);
    return TearDown(0);
}
