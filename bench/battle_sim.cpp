// Headless seeded battles of the "BattleTest" mix (every era and weapon) at
// growing sizes: simulated seconds per wall-clock second, frame times, peak
// memory, and the target search against the literal pass loop on the same
// mid-battle registries.
//
//   battle_sim [simulated seconds per size, default 20] [sizes...]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/support/battle_install.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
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
#include "game/battle/target_search.h"
#include "game/scenes/battle_test_scene.h"
#include "game/session/game_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double PeakMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

struct SearchTiming {
    double literalUs = 0, fastUs = 0;
    int searches = 0;
    bool same = true;
};

// Times both forms for a sample of team-A searchers over the whole team B,
// restoring each searcher's state between the two runs.
SearchTiming TimeSearch(game::NPCManager* m, int sample) {
    SearchTiming t;
    std::vector<game::NPCBehaviour*> searchers;
    for (const game::NPCs& e : m->TeamA_NPC)
        if (auto* u = e.AI.get()) searchers.push_back(u);
    if (searchers.empty()) return t;
    size_t stride = std::max<size_t>(1, searchers.size() / static_cast<size_t>(sample));
    for (size_t i = 0; i < searchers.size(); i += stride) {
        game::NPCBehaviour* s = searchers[i];
        const auto savedList = s->NPCAttackers;
        const int savedCount = s->CurrentAttackers;
        const auto savedTarget = s->TargetAI_B;
        engine::Vector3 pos = s->Self.get() ? s->Self->position() : s->transform()->position();

        auto t0 = Clock::now();
        engine::Transform* a = game::SearchForTargetLiteral(m->TeamA_NPC, m->TeamB_NPC, pos, s);
        auto t1 = Clock::now();
        const auto litList = s->NPCAttackers;
        s->NPCAttackers = savedList;
        s->CurrentAttackers = savedCount;
        s->TargetAI_B = savedTarget;
        auto t2 = Clock::now();
        engine::Transform* b = game::SearchForTargetFast(m->TeamA_NPC, m->TeamB_NPC, pos, s);
        auto t3 = Clock::now();
        t.same = t.same && a == b && s->NPCAttackers.size() == litList.size();
        s->NPCAttackers = savedList;
        s->CurrentAttackers = savedCount;
        s->TargetAI_B = savedTarget;
        t.literalUs += Ms(t1 - t0) * 1000.0;
        t.fastUs += Ms(t3 - t2) * 1000.0;
        ++t.searches;
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    if (!(seconds > 0)) seconds = 20.0;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {100, 500, 1000, 2000};

    engine::Debug::SetEcho(false);
    test_support::InstallBattleModules();
    game::RegisterBattleTestScene();

    constexpr float kFrame = 1.0f / 60.0f;
    std::printf("battle_sim: %.0f simulated s per size, frame %.4f s, seed 1\n\n", seconds, kFrame);
    std::printf("%-11s %9s %9s %9s %9s %8s %10s %10s %8s %7s\n", "size", "sim/wall", "med ms", "p95 ms",
                "peak MB", "alive", "lit us", "fast us", "speedup", "same");
    for (int n : sizes) {
        engine::Engine::Get().Reset();
        game::GameManager::ResetInstance();
        engine::Random::InitState(1);
        game::SetBattleTestUnits(n);
        engine::SceneManager::LoadSceneNow(game::kBattleTestScene);
        engine::Engine::Get().Step(kFrame);
        game::NPCManager* m = game::NPCManager::Instance();
        if (!m) return 1;
        m->StartBattle();

        const int frames = static_cast<int>(seconds / kFrame + 0.5);
        std::vector<double> frameMs;
        frameMs.reserve(static_cast<size_t>(frames));
        SearchTiming search;
        auto start = Clock::now();
        for (int f = 0; f < frames; ++f) {
            auto a = Clock::now();
            engine::Engine::Get().Step(kFrame);
            frameMs.push_back(Ms(Clock::now() - a));
            // Mid-battle, when the engagement counts have spread.
            if (f == std::min(frames - 1, static_cast<int>(10.0f / kFrame))) {
                auto pause = Clock::now();
                search = TimeSearch(m, 20);
                start += Clock::now() - pause;
            }
        }
        double wall = Ms(Clock::now() - start) / 1000.0;
        std::sort(frameMs.begin(), frameMs.end());
        double med = frameMs[frameMs.size() / 2];
        double p95 = frameMs[std::min(frameMs.size() - 1, frameMs.size() * 95 / 100)];
        double lit = search.searches ? search.literalUs / search.searches : 0;
        double fast = search.searches ? search.fastUs / search.searches : 0;
        char label[32];
        std::snprintf(label, sizeof label, "%d v %d", n, n);
        std::printf("%-11s %9.2f %9.2f %9.2f %9.0f %4d/%-4d %10.1f %10.2f %7.0fx %7s\n", label,
                    seconds / wall, med, p95, PeakMb(), m->TeamACount, m->TeamBCount, lit, fast,
                    fast > 0 ? lit / fast : 0.0, search.same ? "yes" : "NO");
        std::fflush(stdout);
    }
    engine::Engine::Get().Reset();
    std::printf(
        "\nsim/wall > 1 is faster than real time; lit/fast us: one search of a team-A unit over team B\n");
    return 0;
}
