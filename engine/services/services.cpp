#include "engine/services/services.h"

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/parallel.h"
#include "engine/core/time.h"

namespace engine {

namespace {
bool& Installed() {
    struct InstalledPart {
        bool installed = false;
    };
    return Context::Current().Part<InstalledPart>().installed;
}

void AdvanceAnimators() {
    // Copy: an animator's step never makes animators, but game code it wakes might.
    std::vector<Animator*> list = Animator::All();
    const float dt = Time::deltaTime();
    // Pending triggers may log, so those animators go first, in order, here;
    // the rest only advance their own clocks and may do so side by side.
    struct Scratch {
        std::vector<Animator*> plain;
    };
    std::vector<Animator*>& plain = Context::Current().Part<Scratch>().plain;
    plain.clear();
    for (Animator* a : list) {
        if (!a->alive() || !a->isActiveAndEnabled()) continue;
        if (a->hasPendingTriggers())
            a->Advance(dt);
        else
            plain.push_back(a);
    }
    Parallel::For(
        plain.size(),
        [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) plain[i]->Advance(dt);
        },
        32);
}

void RunPoolTimers() {
    std::vector<SpawnPool*> pools = PoolManager::All();
    for (SpawnPool* p : pools)
        if (p->alive()) p->RunTimers();
}
}  // namespace

void InstallServices() {
    if (Installed()) return;
    Installed() = true;
    ComponentFactory::RegisterType<Animator>("Animator");
    ComponentFactory::RegisterType<SpawnPool>("SpawnPool");
    Engine& eng = Engine::Get();
    // Animators step after Update and the routines, so triggers set there show
    // in the same frame's LateUpdate.
    eng.AddHook(Phase::AfterUpdate, AdvanceAnimators);
    eng.AddHook(Phase::LateSystems, [] {
        Tween::Update();
        RunPoolTimers();
    });
    eng.AddResetHook([] {
        Tween::KillAll();
        QualitySettings::ResetToDefault();
    });
}

}  // namespace engine
