// Frame cost of the object model: 10,000 live objects, each with one updating
// component and one routine waking every 0.1 s; and 2,000 game-like units, each
// an object with a child model transform and the seven components a battle
// unit carries (one with an Update, the others driven by routines or by the
// engine's systems, with none of the three loops), plus a routine. The
// baselines do the same work in a plain loop over plain structs, so the ratios
// are the engine's overhead. Google Benchmark's own flags apply (--help;
// --benchmark_repetitions=N prints mean, median and stddev).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"

using namespace engine;

namespace {
constexpr int kObjects = 10000;
constexpr float kFrame = 1 / 60.0f;

struct Mover : Behaviour {
    float speed = 1.0f;
    int wakes = 0;
    void Update() override {
        transform()->SetLocalPosition(transform()->localPosition() + Vector3(speed * 0.001f, 0, 0));
    }
    Coroutine Tick() {
        WaitForSeconds wait(0.1f);
        for (;;) {
            ++wakes;
            co_await wait;
        }
    }
};

struct PlainMover {
    Vector3 position;
    float speed = 1.0f;
    double nextWake = 0;
    int wakes = 0;
};

void SetUpWorld() {
    Debug::SetEcho(false);
    Engine::Get().Reset();
    for (int i = 0; i < kObjects; ++i) {
        GameObject* g = CreateGameObject("unit");
        auto* m = g->AddComponent<Mover>();
        m->speed = Random::Range(0.5f, 2.0f);
        StartCoroutine(m, m->Tick());
    }
    Engine::Get().Step(kFrame);
}

void BM_EngineFrame(benchmark::State& state) {
    SetUpWorld();
    for (auto _ : state) Engine::Get().Step(kFrame);
    state.counters["ns_per_object"] =
        benchmark::Counter(static_cast<double>(kObjects),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    Engine::Get().Reset();
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainLoopBaseline(benchmark::State& state) {
    std::vector<PlainMover> movers(kObjects);
    double time = 0;
    for (auto& m : movers) m.speed = Random::Range(0.5f, 2.0f);
    for (auto _ : state) {
        time += kFrame;
        for (auto& m : movers) {
            m.position = m.position + Vector3(m.speed * 0.001f, 0, 0);
            if (time >= m.nextWake) {
                ++m.wakes;
                m.nextWake = time + 0.1;
            }
        }
        benchmark::DoNotOptimize(movers.data());
    }
    state.counters["ns_per_object"] =
        benchmark::Counter(static_cast<double>(kObjects),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainLoopBaseline)->Unit(benchmark::kMicrosecond);

void BM_RefGet(benchmark::State& state) {
    SetUpWorld();
    std::vector<Ref<GameObject>> refs;
    for (GameObject* g : Engine::Get().Objects()) refs.emplace_back(g);
    // Destroy every tenth object so some lookups find nothing.
    for (size_t i = 0; i < refs.size(); i += 10) Object::Destroy(refs[i].get());
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(refs[i].get());
        if (++i == refs.size()) i = 0;
    }
    Engine::Get().Reset();
}
BENCHMARK(BM_RefGet);

void BM_RawPointerBaseline(benchmark::State& state) {
    std::vector<int> values(kObjects, 1);
    std::vector<int*> ptrs;
    for (auto& v : values) ptrs.push_back(&v);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(*ptrs[i]);
        if (++i == ptrs.size()) i = 0;
    }
}
BENCHMARK(BM_RawPointerBaseline);

constexpr int kUnits = 2000;

// Stand-in for the parts of a unit that use no per-frame loop.
struct Quiet : Behaviour {
    int value = 0;
};

void SetUpUnits() {
    Debug::SetEcho(false);
    Engine::Get().Reset();
    for (int i = 0; i < kUnits; ++i) {
        GameObject* g = CreateGameObject("unit");
        CreateGameObject("model", g->transform);
        auto* m = g->AddComponent<Mover>();
        m->speed = Random::Range(0.5f, 2.0f);
        for (int k = 0; k < 6; ++k) g->AddComponent<Quiet>();
        StartCoroutine(m, m->Tick());
    }
    Engine::Get().Step(kFrame);
}

void BM_GameLikeUnitFrame(benchmark::State& state) {
    SetUpUnits();
    for (auto _ : state) Engine::Get().Step(kFrame);
    state.counters["ns_per_unit"] =
        benchmark::Counter(static_cast<double>(kUnits),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    Engine::Get().Reset();
}
BENCHMARK(BM_GameLikeUnitFrame)->Unit(benchmark::kMicrosecond);

void BM_GameLikeUnitBaseline(benchmark::State& state) {
    std::vector<PlainMover> movers(kUnits);
    std::vector<Vector3> models(kUnits);
    double time = 0;
    for (auto& m : movers) m.speed = Random::Range(0.5f, 2.0f);
    for (auto _ : state) {
        time += kFrame;
        for (size_t i = 0; i < movers.size(); ++i) {
            PlainMover& m = movers[i];
            m.position = m.position + Vector3(m.speed * 0.001f, 0, 0);
            models[i] = m.position;
            if (time >= m.nextWake) {
                ++m.wakes;
                m.nextWake = time + 0.1;
            }
        }
        benchmark::DoNotOptimize(movers.data());
        benchmark::DoNotOptimize(models.data());
    }
    state.counters["ns_per_unit"] =
        benchmark::Counter(static_cast<double>(kUnits),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GameLikeUnitBaseline)->Unit(benchmark::kMicrosecond);

// Prints the engine/baseline ratio once both have run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto ratio = [&](const char* a, const char* b) {
            if (times_.count(a) && times_.count(b) && times_[b] > 0)
                std::printf("ratio %s / %s = %.2f\n", a, b, times_[a] / times_[b]);
        };
        ratio("BM_EngineFrame", "BM_PlainLoopBaseline");
        ratio("BM_GameLikeUnitFrame", "BM_GameLikeUnitBaseline");
        ratio("BM_RefGet", "BM_RawPointerBaseline");
    }

private:
    std::map<std::string, double> times_;
};
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
