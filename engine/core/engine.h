// The frame loop. One thread; Step(dt) runs one frame in this order:
//   time, input, host messages, fixed steps (physics and callbacks), Start,
//   Update, routines, due delayed calls and delayed destroys, LateUpdate,
//   late systems (tweens, pools), end of frame (scene load, freeing), drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/context.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {

enum class Phase {
    Input,           // after time advanced; input backends pump here
    HostMessages,    // host notices handed to scene objects
    FixedStep,       // once per fixed step, before FixedUpdate
    AfterFixedStep,  // once per fixed step, after FixedUpdate (physics callbacks)
    BeforeUpdate,    // once per frame, before Start/Update (path following)
    AfterUpdate,     // after Update and routines
    LateSystems,     // after LateUpdate (tweens, pools)
    EndOfFrame,      // after destruction was processed
    Render,          // drawing, when there is a window
    Count
};

struct RoutineState {
    RoutineId id = 0;
    Ref<Component> owner;
    Component* ownerRaw = nullptr;
    std::coroutine_handle<> top;
    std::coroutine_handle<> leaf;
    WaitCondition wait;
    bool running = false;
    bool finished = false;
    bool stopped = false;
    uint32_t index = 0;  // place in the engine's routine list (and its gates)
};

struct InvokeEntry {
    Ref<Component> owner;
    Component* ownerRaw = nullptr;
    std::string name;
    std::function<void()> fn;
    double due = 0;
    float rate = -1;  // < 0: once
    bool cancelled = false;
};

class Engine {
public:
    // The frame loop of this thread's engine context.
    static Engine& Get() { return Context::Current().engine(); }

    // Runs one frame of `dt` real seconds; with fast forward on
    // (Time::playerFramesPerStep() > 1) that many frames of `dt`, drawn once.
    void Step(float dt);
    static constexpr int kMaxFramesPerStep = 8;
    // Destroys everything and puts time, routines and systems back to start.
    // Tests call it between cases.
    void Reset();

    using Hook = std::function<void()>;
    // Returns a handle for RemoveHook. Systems register once per process.
    int AddHook(Phase phase, Hook hook);
    void RemoveHook(int handle);
    // Called by Reset(), after objects are gone: systems drop their state.
    void AddResetHook(Hook hook);

    // Object table.
    void Register(std::unique_ptr<GameObject> obj);
    const std::vector<GameObject*>& Objects() const { return objectList_; }
    std::vector<GameObject*> RootObjects() const;
    size_t LiveObjectCount() const;

    // Destroys every object not marked persistent (scene change).
    void DestroySceneObjects();

    // Routines and delayed calls.
    RoutineState* CurrentRoutine() const { return current_; }
    RoutineId StartRoutine(Component* owner, Coroutine routine);
    void StopRoutine(RoutineId id);
    void StopRoutinesOf(const Component* owner);
    bool RoutineRunning(RoutineId id) const;
    size_t RoutineCount() const;
    void AddInvoke(InvokeEntry e);
    void CancelInvokes(const Component* owner, const std::string* name);
    bool HasInvoke(const Component* owner, const std::string& name) const;
    void DestroyLater(Object* obj, float delay);

    // Awake of components created inside a template build waits until the whole
    // tree exists and is posed.
    int deferAwake = 0;
    void RunDeferredAwake(GameObject* root);

    // Internal bookkeeping used by GameObject.
    void OnComponentAttached(Component* c);
    void OnComponentDestroyed(Component* c);
    void QueueStart(Component* c);
    // A component's started, enabled or active state changed.
    void SyncRunnable(Component* c);
    void Graveyard(std::unique_ptr<Object> obj);
    std::unique_ptr<GameObject> Unregister(GameObject* obj);

    bool inFrame() const { return inFrame_; }
    // Time not yet spent on fixed steps. A replay restores it so its physics
    // steps fall on the same frames as the recorded battle's.
    double fixedAccumulator() const { return fixedAccumulator_; }
    void SetFixedAccumulator(double seconds) { fixedAccumulator_ = seconds; }

private:
    friend class Context;
    Engine() = default;
    void StepFrame(float dt, bool presented, bool drawn);
    void RunHooks(Phase phase);
    void RunStarts();
    void RunLoop(int loop);
    void ResumeRoutines();
    void RunInvokes();
    void RunDelayedDestroys();
    void Compact();
    void ResumeOne(RoutineState* r);
    void ForgetOwner(RoutineState* r);
    RoutineState* FindRoutine(RoutineId id) const;
    size_t FindRoutineIndex(RoutineId id) const;  // SIZE_MAX when unknown
    void SetGate(RoutineState* r, double gate);
    void Finish(RoutineState* r);
    void Stop(RoutineState* r);
    void CompactRoutines();
    bool WaitOver(const WaitCondition& w) const;
    bool HasInvokeEntries(const Component* owner) const;

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> objectList_;
    // Per loop (Update, FixedUpdate, LateUpdate), in attach order, the live
    // components that may do something in it. A component joins them when it
    // starts: most sit on inactive objects for good and never do.
    std::vector<Component*> loops_[Component::kLoopCount];
    // Beside each list entry: the attach order of its component (kept for a
    // hole, so the list stays sorted by it), for placing a starting one.
    std::vector<uint32_t> loopOrder_[Component::kLoopCount];
    uint32_t nextAttachOrder_ = 0;
    void ListInLoops(Component* c);
    void RenumberAttachOrder();
    // Beside each list entry: 1 when it would run now (started, enabled, on an
    // active object). Kept in step by every change of those three.
    std::vector<uint8_t> runnable_[Component::kLoopCount];
    size_t loopHoles_[Component::kLoopCount] = {};
    size_t firstObjectHole_ = SIZE_MAX;
    std::vector<Component*> pendingStart_;
    std::vector<std::unique_ptr<Object>> graveyard_;
    std::vector<std::unique_ptr<RoutineState>> routines_;
    // Beside each routine, packed: its id (the list is in id order, so a
    // lookup by id is a binary search) and the earliest time at which it can
    // do anything. Most routines sleep on a timed wait, and the frame skips
    // them without touching their state.
    struct RoutineGate {
        RoutineId id;
        double gate;
    };
    std::vector<RoutineGate> gates_;
    bool routinesFinished_ = false;  // some routine finished since the last compaction
    // The same routines by owner, in start order: stopping an owner's routines
    // (every destroy and deactivation) looks at its own only.
    std::unordered_map<const Component*, std::vector<RoutineState*>> routinesByOwner_;
    std::vector<InvokeEntry> invokes_;
    // How many entries of the list each owner has, cancelled ones included
    // until they are cleared away.
    std::unordered_map<const Component*, uint32_t> invokesByOwner_;
    struct DelayedDestroy {
        uint32_t slot;
        int id;
        double due;
    };
    std::vector<DelayedDestroy> delayedDestroys_;
    struct HookEntry {
        int handle;
        Hook fn;
    };
    std::vector<HookEntry> hooks_[static_cast<int>(Phase::Count)];
    std::vector<Hook> resetHooks_;
    RoutineState* current_ = nullptr;
    RoutineId nextRoutine_ = 1;
    int nextHook_ = 1;
    double fixedAccumulator_ = 0;
    bool inFrame_ = false;
    bool objectsDirty_ = false;
};

// Convenience: create an empty object in the scene.
GameObject* CreateGameObject(const std::string& name, Transform* parent = nullptr);

}  // namespace engine
