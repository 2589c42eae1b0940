// The frame loop of one context: hooks, the object table, the frame's phases,
// routines, invokes and the reset. Long because they share one ordering (what
// runs before what within a frame) that is easier to keep right in one place.
//
//   hooks       AddHook, RunHooks
//   objects     registration, attach and destroy, deferred Awake and Start
//   frame       Step, StepFrame, the update loops, compaction
//   routines    start, resume, wait conditions, stop
//   invokes     Invoke, InvokeRepeating, delayed destroys
//   reset       back to an empty scene
#include "engine/core/engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace engine {

namespace {
// Timed waits compare accumulated frame times; allow for float rounding so a
// 0.1 s wait at 60 frames per second ends after exactly six frames.
constexpr double kTimeEpsilon = 1e-6;
// Bound the catch-up of physics after a long frame.
constexpr int kMaxFixedStepsPerFrame = 8;
// Gates of routines the frame must look at every time, and of finished ones.
constexpr double kAlwaysLook = -std::numeric_limits<double>::infinity();
constexpr double kNeverLook = std::numeric_limits<double>::infinity();
// Lists that shrink back after a burst keep at least this much room.
constexpr size_t kKeptListRoom = 4096;
}  // namespace

int Engine::AddHook(Phase phase, Hook hook) {
    int h = nextHook_++;
    hooks_[static_cast<int>(phase)].push_back({h, std::move(hook)});
    return h;
}

void Engine::RemoveHook(int handle) {
    for (auto& list : hooks_)
        list.erase(
            std::remove_if(list.begin(), list.end(), [&](const HookEntry& e) { return e.handle == handle; }),
            list.end());
}

void Engine::AddResetHook(Hook hook) {
    resetHooks_.push_back(std::move(hook));
}

void Engine::RunHooks(Phase phase) {
    auto& list = hooks_[static_cast<int>(phase)];
    for (size_t i = 0; i < list.size(); ++i) list[i].fn();
}

// ---------------------------------------------------------------- objects

void Engine::Register(std::unique_ptr<GameObject> obj) {
    obj->ownerIndex_ = static_cast<uint32_t>(objects_.size());
    objectList_.push_back(obj.get());
    objects_.push_back(std::move(obj));
}

std::unique_ptr<GameObject> Engine::Unregister(GameObject* obj) {
    uint32_t i = obj->ownerIndex_;
    if (i >= objects_.size() || objects_[i].get() != obj) return nullptr;
    std::unique_ptr<GameObject> out = std::move(objects_[i]);
    // Leave a hole and close it at the end of the frame: keeps creation order for
    // lookups by name and makes mass destruction linear.
    objectList_[i] = nullptr;
    objectsDirty_ = true;
    firstObjectHole_ = std::min<size_t>(firstObjectHole_, i);
    return out;
}

std::vector<GameObject*> Engine::RootObjects() const {
    std::vector<GameObject*> out;
    for (GameObject* g : objectList_)
        if (g && g->alive() && !g->transform->parent()) out.push_back(g);
    return out;
}

size_t Engine::LiveObjectCount() const {
    size_t n = 0;
    for (GameObject* g : objectList_)
        if (g) ++n;
    return n;
}

void Engine::Graveyard(std::unique_ptr<Object> obj) {
    if (obj) graveyard_.push_back(std::move(obj));
}

void Engine::DestroySceneObjects() {
    for (GameObject* g : RootObjects())
        if (g->alive() && !g->persistent()) Object::Destroy(g);
}

void Engine::OnComponentAttached(Component* c) {
    if (!c->isBehaviour()) return;
    if (nextAttachOrder_ == UINT32_MAX) RenumberAttachOrder();
    c->attachOrder_ = nextAttachOrder_++;
    // Listed when it starts (ListInLoops), in this order.
    for (uint32_t& index : c->loopIndex_) index = UINT32_MAX;
}

// Puts a starting component into the loops it has not left, at its place by
// attach order: at the end for all but a component that waited (inactive)
// while later ones started. Called only between the loops, never inside one.
void Engine::ListInLoops(Component* c) {
    for (int k = 0; k < Component::kLoopCount; ++k) {
        if (c->unusedLoops_ & (1u << k)) continue;
        auto& list = loops_[k];
        auto& order = loopOrder_[k];
        const uint32_t at = c->loopIndex_[k];
        if (at < list.size() && list[at] == c) continue;
        auto place = std::upper_bound(order.begin(), order.end(), c->attachOrder_);
        const size_t i = static_cast<size_t>(place - order.begin());
        order.insert(place, c->attachOrder_);
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), c);
        runnable_[k].insert(runnable_[k].begin() + static_cast<std::ptrdiff_t>(i), 0);
        for (size_t j = i; j < list.size(); ++j)
            if (list[j]) list[j]->loopIndex_[k] = static_cast<uint32_t>(j);
    }
}

// Once in four billion attaches: numbers every live behaviour again from
// zero, keeping their order, so that the counter can go on.
void Engine::RenumberAttachOrder() {
    std::vector<Component*> all;
    for (GameObject* g : objectList_)
        if (g)
            for (auto& c : g->components_)
                if (c && c->isBehaviour()) all.push_back(c.get());
    std::sort(all.begin(), all.end(),
              [](const Component* a, const Component* b) { return a->attachOrder_ < b->attachOrder_; });
    uint32_t next = 0;
    for (Component* c : all) c->attachOrder_ = next++;
    for (int k = 0; k < Component::kLoopCount; ++k) {
        uint32_t last = 0;  // a hole keeps the place of the entry before it
        for (size_t i = 0; i < loops_[k].size(); ++i) {
            if (loops_[k][i]) last = loops_[k][i]->attachOrder_;
            loopOrder_[k][i] = last;
        }
    }
    nextAttachOrder_ = next;
}

void Engine::OnComponentDestroyed(Component* c) {
    for (int k = 0; k < Component::kLoopCount; ++k)
        if (c->loopIndex_[k] < loops_[k].size() && loops_[k][c->loopIndex_[k]] == c) {
            loops_[k][c->loopIndex_[k]] = nullptr;
            runnable_[k][c->loopIndex_[k]] = 0;
            ++loopHoles_[k];
        }
    if (!c->started_)
        for (auto& p : pendingStart_)
            if (p == c) p = nullptr;
    // A routine whose owner is gone ends when the frame next reaches it, so
    // its gate must no longer let the frame pass it by.
    if (auto it = routinesByOwner_.find(c); it != routinesByOwner_.end())
        for (RoutineState* r : it->second)
            if (!r->finished && !r->stopped) SetGate(r, kAlwaysLook);
    // The memory of the component is freed with its object, or at the end of the
    // frame if the object lives on.
    GameObject* g = c->gameObject;
    if (g && !g->destroyed_) {
        auto& comps = g->components_;
        for (auto& up : comps)
            if (up.get() == c) {
                graveyard_.push_back(std::move(up));
                break;
            }
        comps.erase(std::remove(comps.begin(), comps.end(), nullptr), comps.end());
    }
}

void Engine::SyncRunnable(Component* c) {
    const uint8_t on =
        c->alive() && c->started_ && c->enabled_ && c->gameObject && c->gameObject->activeInHierarchy();
    for (int k = 0; k < Component::kLoopCount; ++k) {
        const uint32_t i = c->loopIndex_[k];
        if (i < loops_[k].size() && loops_[k][i] == c) runnable_[k][i] = on;
    }
}

void Engine::QueueStart(Component* c) {
    pendingStart_.push_back(c);
}

void Engine::RunDeferredAwake(GameObject* root) {
    if (!root || !root->alive() || !root->activeInHierarchy()) return;
    root->RefreshActivation(false);
}

void Engine::DestroyLater(Object* obj, float delay) {
    delayedDestroys_.push_back({obj->registrySlot(), obj->GetInstanceID(), Time::time() + delay});
}

// ---------------------------------------------------------------- frame

void Engine::Step(float dt) {
    int frames = std::clamp(Time::playerFramesPerStep(), 1, kMaxFramesPerStep);
    for (int i = 0; i < frames; ++i) StepFrame(dt, i == 0, i == frames - 1);
}

void Engine::StepFrame(float dt, bool presented, bool drawn) {
    if (dt < 0) dt = 0;
    inFrame_ = true;
    Time::unscaledDeltaTime() = dt;
    float playerScale =
        std::isfinite(Time::playerTimeScale()) ? std::max(Time::playerTimeScale(), 0.0f) : 1.0f;
    Time::deltaTime() = dt * Time::timeScale() * playerScale;
    Time::viewDeltaTime() = presented ? dt * Time::timeScale() : 0.0f;
    Time::time() += Time::deltaTime();
    Time::unscaledTime() += dt;
    Time::realtimeSinceStartup() += dt;
    Time::frameCount() += 1;

    Input::BeginFrame();
    RunHooks(Phase::Input);
    RunHooks(Phase::HostMessages);

    fixedAccumulator_ += Time::deltaTime();
    int steps = 0;
    float savedDelta = Time::deltaTime();
    while (Time::fixedDeltaTime() > 0 && fixedAccumulator_ + kTimeEpsilon >= Time::fixedDeltaTime()) {
        fixedAccumulator_ -= Time::fixedDeltaTime();
        if (++steps > kMaxFixedStepsPerFrame) {
            fixedAccumulator_ = 0;
            break;
        }
        Time::inFixedStep() = true;
        Time::deltaTime() = Time::fixedDeltaTime();
        RunHooks(Phase::FixedStep);
        RunLoop(Component::kFixedUpdateLoop);
        RunHooks(Phase::AfterFixedStep);
        Time::inFixedStep() = false;
    }
    Time::deltaTime() = savedDelta;

    RunHooks(Phase::BeforeUpdate);
    RunStarts();
    RunLoop(Component::kUpdateLoop);
    ResumeRoutines();
    RunInvokes();
    RunDelayedDestroys();
    RunHooks(Phase::AfterUpdate);
    RunLoop(Component::kLateUpdateLoop);
    RunHooks(Phase::LateSystems);
    Compact();
    RunHooks(Phase::EndOfFrame);
    graveyard_.clear();
    Input::EndFrame();
    inFrame_ = false;
    if (drawn) RunHooks(Phase::Render);
}

void Engine::RunStarts() {
    // Starts queued while running these (objects made in Start) run this frame too.
    for (size_t i = 0; i < pendingStart_.size(); ++i) {
        Component* c = pendingStart_[i];
        if (!c || c->started_ || !c->isActiveAndEnabled()) continue;
        c->started_ = true;
        ListInLoops(c);
        SyncRunnable(c);
        c->Start();
    }
    pendingStart_.clear();
    // A scene load queues every component at once; the queue need not keep
    // room for that (2 MB at 2,000 v 2,000) once the starts are done.
    if (pendingStart_.capacity() > kKeptListRoom) std::vector<Component*>().swap(pendingStart_);
}

void Engine::RunLoop(int loop) {
    std::vector<Component*>& list = loops_[loop];
    std::vector<uint8_t>& runnable = runnable_[loop];
    const uint8_t bit = static_cast<uint8_t>(1u << loop);
    // Components added while this runs wait for the next frame.
    size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        // The packed flags first: most listed components sit on inactive
        // objects, and reading each one is a cache miss.
        if (!runnable[i]) continue;
        Component* c = list[i];
        if (!c || !c->started_ || !c->enabled_ || !c->gameObject->activeInHierarchy()) continue;
        if (loop == Component::kUpdateLoop)
            c->Update();
        else if (loop == Component::kFixedUpdateLoop)
            c->FixedUpdate();
        else
            c->LateUpdate();
        // The plain form ran: it never does anything, so leave the list.
        if ((c->unusedLoops_ & bit) && list[i] == c) {
            list[i] = nullptr;
            runnable[i] = 0;
            ++loopHoles_[loop];
        }
    }
}

void Engine::Compact() {
    if (objectsDirty_) {
        // Everything before the first hole keeps its place and its index.
        size_t w = std::min(firstObjectHole_, objects_.size());
        for (size_t r = w; r < objects_.size(); ++r) {
            if (!objects_[r]) continue;
            if (w != r) objects_[w] = std::move(objects_[r]);
            objects_[w]->ownerIndex_ = static_cast<uint32_t>(w);
            ++w;
        }
        objects_.resize(w);
        objectList_.resize(w);
        for (size_t k = std::min(firstObjectHole_, w); k < w; ++k) objectList_[k] = objects_[k].get();
        objectsDirty_ = false;
        firstObjectHole_ = SIZE_MAX;
    }
    // A hole in a loop list costs one flag test a frame, while closing it
    // rewrites the place of every component behind it (a cache miss each), so
    // the lists close their holes only once a quarter of them are holes.
    for (int k = 0; k < Component::kLoopCount; ++k) {
        auto& list = loops_[k];
        auto& runnable = runnable_[k];
        if (loopHoles_[k] > 0 && loopHoles_[k] * 4 >= list.size()) {
            loopHoles_[k] = 0;
            size_t w = 0;
            auto& order = loopOrder_[k];
            for (size_t r = 0; r < list.size(); ++r) {
                if (!list[r]) continue;
                list[w] = list[r];
                runnable[w] = runnable[r];
                order[w] = order[r];
                list[w]->loopIndex_[k] = static_cast<uint32_t>(w);
                ++w;
            }
            list.resize(w);
            runnable.resize(w);
            order.resize(w);
        }
        // A starting behaviour joins all three lists and most leave them on
        // their first frame, and a scene load grows them by doubling: give
        // back the room it left (a list at most half full).
        if (list.capacity() > kKeptListRoom && list.capacity() > 2 * list.size()) {
            list.shrink_to_fit();
            runnable.shrink_to_fit();
            loopOrder_[k].shrink_to_fit();
        }
    }
    if (routinesFinished_) CompactRoutines();
    auto dropped = [this](const InvokeEntry& e) {
        if (!e.cancelled) return false;
        auto it = invokesByOwner_.find(e.ownerRaw);
        if (it != invokesByOwner_.end() && --it->second == 0) invokesByOwner_.erase(it);
        return true;
    };
    invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), dropped), invokes_.end());
}

// ---------------------------------------------------------------- routines

void Engine::CompactRoutines() {
    routinesFinished_ = false;
    size_t w = 0;
    for (size_t r = 0; r < routines_.size(); ++r) {
        // Only a finished routine has the closed gate: the rest are kept
        // without a look at their state.
        RoutineState* st = routines_[r].get();
        if (gates_[r].gate == kNeverLook && st->finished && !st->running) {
            ForgetOwner(st);
            continue;
        }
        if (w != r) {
            routines_[w] = std::move(routines_[r]);
            gates_[w] = gates_[r];
            routines_[w]->index = static_cast<uint32_t>(w);
        }
        ++w;
    }
    routines_.resize(w);
    gates_.resize(w);
}

void Engine::SetGate(RoutineState* r, double gate) {
    if (r->index >= gates_.size() || gates_[r->index].id != r->id) return;
    gates_[r->index].gate = gate;
    if (gate == kNeverLook) routinesFinished_ = true;
}

// Ends a routine that is not running now.
void Engine::Finish(RoutineState* r) {
    if (r->top) r->top.destroy();
    r->top = {};
    r->finished = true;
    SetGate(r, kNeverLook);
}

// Stops a routine: at once, or when it next suspends if it is running now.
void Engine::Stop(RoutineState* r) {
    r->stopped = true;
    if (!r->running)
        Finish(r);
    else
        SetGate(r, kNeverLook);
}

size_t Engine::FindRoutineIndex(RoutineId id) const {
    if (gates_.empty() || id < gates_.front().id) return SIZE_MAX;
    // Ids rise by one per start and the list drops only finished routines,
    // so a routine sits at most (its id - the first id) places in: exactly
    // there while none before it finished, as with routines a battle starts
    // together and keeps. Otherwise the search needs only the places before.
    const RoutineId offset = id - gates_.front().id;
    if (offset < gates_.size() && gates_[offset].id == id) return static_cast<size_t>(offset);
    auto last = offset < gates_.size() ? gates_.begin() + static_cast<std::ptrdiff_t>(offset) : gates_.end();
    auto it = std::lower_bound(gates_.begin(), last, id,
                               [](const RoutineGate& g, RoutineId want) { return g.id < want; });
    if (it == last || it->id != id) return SIZE_MAX;
    return static_cast<size_t>(it - gates_.begin());
}

RoutineState* Engine::FindRoutine(RoutineId id) const {
    size_t i = FindRoutineIndex(id);
    return i == SIZE_MAX ? nullptr : routines_[i].get();
}

RoutineId Engine::StartRoutine(Component* owner, Coroutine routine) {
    if (!owner || !owner->alive()) return 0;
    if (!owner->gameObject || !owner->gameObject->activeInHierarchy()) {
        Debug::LogError("Coroutine couldn't be started because the game object '" + owner->name() +
                        "' is inactive!");
        return 0;
    }
    auto h = routine.release();
    if (!h) return 0;
    auto state = std::make_unique<RoutineState>();
    state->id = nextRoutine_++;
    state->owner = owner;
    state->ownerRaw = owner;
    state->top = h;
    state->leaf = h;
    h.promise().state = state.get();
    RoutineState* raw = state.get();
    raw->index = static_cast<uint32_t>(routines_.size());
    routines_.push_back(std::move(state));
    gates_.push_back({raw->id, kAlwaysLook});
    routinesByOwner_[owner].push_back(raw);
    RoutineId id = raw->id;
    ResumeOne(raw);
    return id;
}

void Engine::ResumeOne(RoutineState* r) {
    RoutineState* prev = current_;
    current_ = r;
    r->running = true;
    r->wait = {};
    std::coroutine_handle<> leaf = r->leaf;
    leaf.resume();
    r->running = false;
    current_ = prev;
    if (r->top.done()) r->finished = true;
    if (r->finished || r->stopped) {
        Finish(r);
        return;
    }
    // Only a timed wait says when it can end; any other wait, or a lost
    // owner, is looked at every frame.
    // The closed gate stays for stopped and finished routines: an endless
    // wait gets the largest finite time instead.
    if (r->wait.kind == WaitKind::Scaled && r->owner.get())
        SetGate(r, std::min(r->wait.until, std::numeric_limits<double>::max()));
    else
        SetGate(r, kAlwaysLook);
}

bool Engine::WaitOver(const WaitCondition& w) const {
    switch (w.kind) {
        case WaitKind::None:
        case WaitKind::Child:
            return false;
        case WaitKind::NextFrame:
            return Time::frameCount() > w.startFrame;
        case WaitKind::Scaled:
            return Time::frameCount() > w.startFrame && Time::time() + kTimeEpsilon >= w.until;
        case WaitKind::Realtime:
            return Time::frameCount() > w.startFrame &&
                   Time::realtimeSinceStartup() + kTimeEpsilon >= w.until;
        case WaitKind::Until:
            return Time::frameCount() > w.startFrame && (!w.predicate || w.predicate());
    }
    return false;
}

void Engine::ResumeRoutines() {
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        // The same test as a timed wait's, so a routine skipped here is one
        // the full check below would have left waiting too.
        if (Time::time() + kTimeEpsilon < gates_[i].gate) continue;
        RoutineState* r = routines_[i].get();
        if (r->finished || r->running) continue;
        if (!r->owner.get()) {
            r->stopped = true;
        }
        if (r->stopped) {
            Finish(r);
            continue;
        }
        if (!WaitOver(r->wait)) continue;
        ResumeOne(r);
    }
}

void Engine::StopRoutine(RoutineId id) {
    RoutineState* r = FindRoutine(id);
    if (!r || r->finished) return;
    Stop(r);
}

void Engine::StopRoutinesOf(const Component* owner) {
    auto it = routinesByOwner_.find(owner);
    if (it == routinesByOwner_.end()) return;
    // By index: ending a routine may start another one of this owner.
    for (size_t i = 0; i < it->second.size(); ++i) {
        RoutineState* r = it->second[i];
        if (r->finished) continue;
        Stop(r);
        it = routinesByOwner_.find(owner);
    }
}

void Engine::ForgetOwner(RoutineState* r) {
    auto it = routinesByOwner_.find(r->ownerRaw);
    if (it == routinesByOwner_.end()) return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), r), list.end());
    if (list.empty()) routinesByOwner_.erase(it);
}

bool Engine::RoutineRunning(RoutineId id) const {
    // The gate is closed exactly when the routine finished or was stopped,
    // so the answer needs no look at the routine itself.
    size_t i = FindRoutineIndex(id);
    return i != SIZE_MAX && gates_[i].gate != kNeverLook;
}

size_t Engine::RoutineCount() const {
    size_t n = 0;
    for (auto& r : routines_)
        if (!r->finished && !r->stopped) ++n;
    return n;
}

// ---------------------------------------------------------------- invokes

void Engine::AddInvoke(InvokeEntry e) {
    ++invokesByOwner_[e.ownerRaw];
    invokes_.push_back(std::move(e));
}

bool Engine::HasInvokeEntries(const Component* owner) const {
    return invokesByOwner_.count(owner) > 0;
}

void Engine::CancelInvokes(const Component* owner, const std::string* name) {
    // Every destroy and deactivation asks this of each component: most have
    // no delayed calls at all, and the list need not be walked for them.
    if (!HasInvokeEntries(owner)) return;
    for (auto& e : invokes_)
        if (e.ownerRaw == owner && (!name || e.name == *name)) e.cancelled = true;
}

bool Engine::HasInvoke(const Component* owner, const std::string& name) const {
    if (!HasInvokeEntries(owner)) return false;
    for (auto& e : invokes_)
        if (!e.cancelled && e.ownerRaw == owner && e.name == name) return true;
    return false;
}

void Engine::RunInvokes() {
    size_t n = invokes_.size();
    for (size_t i = 0; i < n; ++i) {
        if (invokes_[i].cancelled) continue;
        if (!invokes_[i].owner.get()) {
            invokes_[i].cancelled = true;
            continue;
        }
        if (Time::time() + kTimeEpsilon < invokes_[i].due) continue;
        // Copy: the call may add invokes and move the vector.
        std::function<void()> fn = invokes_[i].fn;
        if (invokes_[i].rate < 0) {
            invokes_[i].cancelled = true;
        } else {
            invokes_[i].due += std::max(invokes_[i].rate, 1e-4f);
        }
        if (fn) fn();
    }
}

void Engine::RunDelayedDestroys() {
    if (delayedDestroys_.empty()) return;
    std::vector<DelayedDestroy> due;
    auto it = std::partition(delayedDestroys_.begin(), delayedDestroys_.end(),
                             [](const DelayedDestroy& d) { return Time::time() + kTimeEpsilon < d.due; });
    due.assign(it, delayedDestroys_.end());
    delayedDestroys_.erase(it, delayedDestroys_.end());
    for (auto& d : due) {
        Object* o = Registry::Lookup(d.slot, d.id);
        if (!o) continue;
        if (auto* g = dynamic_cast<GameObject*>(o))
            Object::Destroy(g);
        else if (auto* c = dynamic_cast<Component*>(o))
            Object::Destroy(c);
    }
}

// ---------------------------------------------------------------- reset

void Engine::Reset() {
    for (GameObject* g : RootObjects()) Object::Destroy(g);
    for (auto& r : routines_)
        if (r->top && !r->running) r->top.destroy();
    routines_.clear();
    gates_.clear();
    routinesFinished_ = false;
    routinesByOwner_.clear();
    invokes_.clear();
    invokesByOwner_.clear();
    delayedDestroys_.clear();
    pendingStart_.clear();
    for (auto& list : loops_) list.clear();
    for (auto& flags : runnable_) flags.clear();
    for (auto& order : loopOrder_) order.clear();
    for (size_t& holes : loopHoles_) holes = 0;
    Compact();
    graveyard_.clear();
    fixedAccumulator_ = 0;
    deferAwake = 0;
    Time::Reset();
    Input::Reset();
    for (auto& h : resetHooks_) h();
    graveyard_.clear();
}

// ---------------------------------------------------------------- free functions

RoutineId StartCoroutine(Component* owner, Coroutine routine) {
    return Engine::Get().StartRoutine(owner, std::move(routine));
}
void StopCoroutine(RoutineId id) {
    Engine::Get().StopRoutine(id);
}
void StopAllCoroutines(Component* owner) {
    Engine::Get().StopRoutinesOf(owner);
}
bool IsRoutineRunning(RoutineId id) {
    return Engine::Get().RoutineRunning(id);
}

}  // namespace engine
