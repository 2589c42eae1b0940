#include "engine/services/services.h"

#include "engine/core/engine.h"
#include "engine/core/time.h"

namespace engine {

namespace {
bool& Installed() {
    static bool installed = false;
    return installed;
}

void AdvanceAnimators() {
    // Copy: an animator's step never makes animators, but game code it wakes might.
    std::vector<Animator*> list = Animator::All();
    for (Animator* a : list)
        if (a->alive() && a->isActiveAndEnabled()) a->Advance(Time::deltaTime);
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
