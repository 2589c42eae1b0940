// Frame cost of the object model, each case against a plain form of the same
// work in one run, the two timed in turn (the order swapped every round, so
// neither always runs on warm caches):
//   objects   10,000 objects, each with one updating component and a routine
//             waking every 0.1 s, against a loop over plain structs;
//   units     2,000 game-like units: a root with a child model and the seven
//             components a battle unit carries (one updates: it asks whether
//             its routine still runs, reads a sibling's state and writes the
//             root's pose as the crowd does; the rest use no loop), each with
//             a routine, against the same work on plain structs;
//   refs      Ref<T>::get on 10,000 objects (a tenth destroyed) against raw
//             pointers;
//   lookup    IsRoutineRunning by id among 10,000 routines against a scan of
//             the same ids, the form a list without an index needs.
// Prints median, mean and p95 of each form's samples and the ratio of the
// medians.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"

using namespace engine;

namespace {
constexpr int kObjects = 10000;
constexpr int kUnits = 2000;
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

// Stand-in for the parts of a unit that use no per-frame loop.
struct Quiet : Behaviour {
    int value = 0;
};

// The unit's updating part: what a unit's state machine and the crowd's
// write-back ask of the engine every frame.
struct UnitMover : Mover {
    RoutineId loop = 0;
    Component* sibling = nullptr;
    int ticking = 0;
    void Update() override {
        if (IsRoutineRunning(loop)) ++ticking;
        if (sibling->isActiveAndEnabled()) ++ticking;
        Transform* t = transform();
        t->SetPosition(t->position() + Vector3(speed * 0.001f, 0, 0));
        t->SetRotation(t->rotation());
    }
};

struct PlainMover {
    Vector3 position;
    Quaternion rotation;
    float speed = 1.0f;
    double nextWake = 0;
    int wakes = 0;
    bool running = true;
    bool siblingOn = true;
    int ticking = 0;
};

void Quietly() {
    Debug::SetEcho(false);
    Engine::Get().Reset();
}

// One timed form: set-up once, then one sample per call of `frame`.
struct Form {
    const char* name;
    std::function<void()> frame;
    std::vector<double> samples;
};

double TimeOnce(const std::function<void()>& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

// Runs both forms `rounds` times, ours first on even rounds and the plain
// form first on odd ones, and prints the summaries.
void Compare(const char* title, double perItem, Form ours, Form plain, int rounds) {
    for (int w = 0; w < 3; ++w) {  // warm-up, untimed
        ours.frame();
        plain.frame();
    }
    for (int r = 0; r < rounds; ++r) {
        Form& first = r % 2 == 0 ? ours : plain;
        Form& second = r % 2 == 0 ? plain : ours;
        first.samples.push_back(TimeOnce(first.frame));
        second.samples.push_back(TimeOnce(second.frame));
    }
    std::printf("%s\n", title);
    std::printf("  %-28s %10s %10s %10s %12s\n", "form", "median us", "mean us", "p95 us", "median ns/it");
    double medians[2] = {};
    int k = 0;
    for (Form* f : {&ours, &plain}) {
        bench::Summary s = bench::Summarise(f->samples);
        medians[k++] = s.median;
        std::printf("  %-28s %10.2f %10.2f %10.2f %12.2f\n", f->name, s.median, s.mean, s.p95,
                    s.median * 1000.0 / perItem);
    }
    std::printf("  ratio of medians %s / %s = %.2f\n\n", ours.name, plain.name,
                medians[1] > 0 ? medians[0] / medians[1] : 0.0);
}

void CaseObjects(int rounds) {
    Quietly();
    for (int i = 0; i < kObjects; ++i) {
        auto* m = CreateGameObject("unit")->AddComponent<Mover>();
        m->speed = Random::Range(0.5f, 2.0f);
        StartCoroutine(m, m->Tick());
    }
    Engine::Get().Step(kFrame);
    std::vector<PlainMover> movers(kObjects);
    for (auto& m : movers) m.speed = Random::Range(0.5f, 2.0f);
    double time = 0;
    Compare("objects: 10,000 objects, one update and one routine each", kObjects,
            {"engine frame", [] { Engine::Get().Step(kFrame); }, {}},
            {"plain loop",
             [&] {
                 time += kFrame;
                 for (auto& m : movers) {
                     m.position = m.position + Vector3(m.speed * 0.001f, 0, 0);
                     if (time >= m.nextWake) {
                         ++m.wakes;
                         m.nextWake = time + 0.1;
                     }
                 }
                 benchmark::DoNotOptimize(movers.data());
             },
             {}},
            rounds);
    Engine::Get().Reset();
}

void CaseUnits(int rounds) {
    Quietly();
    for (int i = 0; i < kUnits; ++i) {
        GameObject* g = CreateGameObject("unit");
        CreateGameObject("model", g->transform);
        auto* m = g->AddComponent<UnitMover>();
        m->speed = Random::Range(0.5f, 2.0f);
        for (int k = 0; k < 6; ++k) m->sibling = g->AddComponent<Quiet>();
        m->loop = StartCoroutine(m, m->Tick());
    }
    Engine::Get().Step(kFrame);
    std::vector<PlainMover> movers(kUnits);
    std::vector<Vector3> models(kUnits);
    for (auto& m : movers) m.speed = Random::Range(0.5f, 2.0f);
    double time = 0;
    Compare("units: 2,000 game-like units (root, model, seven components, a routine)", kUnits,
            {"engine frame", [] { Engine::Get().Step(kFrame); }, {}},
            {"plain loop",
             [&] {
                 time += kFrame;
                 for (size_t i = 0; i < movers.size(); ++i) {
                     PlainMover& m = movers[i];
                     if (m.running) ++m.ticking;
                     if (m.siblingOn) ++m.ticking;
                     m.position = m.position + Vector3(m.speed * 0.001f, 0, 0);
                     m.rotation = m.rotation.normalized();
                     models[i] = m.position;
                     if (time >= m.nextWake) {
                         ++m.wakes;
                         m.nextWake = time + 0.1;
                     }
                 }
                 benchmark::DoNotOptimize(movers.data());
                 benchmark::DoNotOptimize(models.data());
             },
             {}},
            rounds);
    Engine::Get().Reset();
}

void CaseRefs(int rounds) {
    Quietly();
    std::vector<Ref<GameObject>> refs;
    for (int i = 0; i < kObjects; ++i) refs.emplace_back(CreateGameObject("unit"));
    for (size_t i = 0; i < refs.size(); i += 10) Object::Destroy(refs[i].get());
    std::vector<int> values(kObjects, 1);
    std::vector<int*> ptrs;
    for (auto& v : values) ptrs.push_back(&v);
    size_t found = 0;
    Compare("refs: Ref<T>::get over 10,000 objects, a tenth destroyed", kObjects,
            {"Ref::get",
             [&] {
                 for (auto& r : refs) found += r.get() != nullptr;
                 benchmark::DoNotOptimize(&found);
             },
             {}},
            {"raw pointer",
             [&] {
                 for (int* p : ptrs) found += *p != 0;
                 benchmark::DoNotOptimize(&found);
             },
             {}},
            rounds);
    Engine::Get().Reset();
}

void CaseLookup(int rounds) {
    Quietly();
    GameObject* g = CreateGameObject("owner");
    std::vector<RoutineId> ids;
    for (int i = 0; i < kObjects; ++i) {
        auto* m = g->AddComponent<Mover>();
        ids.push_back(StartCoroutine(m, m->Tick()));
    }
    // Asked in a scattered order, as units ask for their own routines.
    std::vector<RoutineId> asks;
    for (int i = 0; i < 2000; ++i) asks.push_back(ids[static_cast<size_t>(Random::Range(0, kObjects))]);
    size_t hits = 0;
    Compare("lookup: IsRoutineRunning by id, 2,000 asks among 10,000 routines", 2000,
            {"IsRoutineRunning",
             [&] {
                 for (RoutineId id : asks) hits += IsRoutineRunning(id);
                 benchmark::DoNotOptimize(&hits);
             },
             {}},
            {"scan of the ids",
             [&] {
                 for (RoutineId id : asks)
                     for (RoutineId x : ids)
                         if (x == id) {
                             ++hits;
                             break;
                         }
                 benchmark::DoNotOptimize(&hits);
             },
             {}},
            rounds);
    Engine::Get().Reset();
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 200;
    std::string want;
    CLI::App app{
        "times the engine's object forms against plain forms of the same work\n"
        "Each case prints median, mean and p95 (us per sample) of the engine's\n"
        "form and of a plain form of the same work, and the ratio of the medians.",
        "engine_frame"};
    engine::cli::Integer(app, "--rounds", rounds, 1, 100000,
                         "samples of each form (default 200); the order of the two\nforms swaps every round");
    engine::cli::Choice(app, "--case", want, {"objects", "units", "refs", "lookup"},
                        "one case only: objects, units, refs or lookup (default: all)", false, "CASE");
    app.footer("0  measured\n2  a bad command line");
    if (int status = engine::cli::Parse(app, argc, argv); status >= 0) return status;
    struct Case {
        const char* name;
        void (*run)(int);
    };
    const Case cases[] = {
        {"objects", CaseObjects}, {"units", CaseUnits}, {"refs", CaseRefs}, {"lookup", CaseLookup}};
    bool ran = false;
    for (const Case& c : cases)
        if (want.empty() || want == c.name) {
            c.run(rounds);
            ran = true;
        }
    if (!ran) {
        std::fprintf(stderr, "engine_frame: unknown case %s (see --help)\n", want.c_str());
        return 2;
    }
    return 0;
}
