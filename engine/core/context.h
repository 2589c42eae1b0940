// The engine context: everything the engine keeps between frames, in one
// object that a process may create as often as it likes (one per battle) and
// destroy completely. Nothing of the engine lives in module statics.
//
// As in Dear ImGui, calls find their context through a current-context
// pointer instead of taking it as an argument: the pointer is per thread, so
// two battles run on two threads at once, each in its own context. A thread
// that never made one current gets a context of its own on first use (tests
// and small tools need nothing more). Parallel::For hands the caller's
// context to its worker threads.
//
// The core's own state (time, screen, the object registry, the frame loop) is
// held directly; every module above the core keeps its state as a "part":
// `Context::Current().Part<MyState>()` makes it on first use and the context
// destroys it, newest first, after the objects are gone.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

class Engine;
class Object;
class Transform;

// Frame time, read through `Time` (time.h).
struct TimeState {
    float timeScale = 1.0f;
    float deltaTime = 0.0f;          // scaled
    float unscaledDeltaTime = 0.0f;  // real
    float fixedDeltaTime = 0.02f;    // scaled step of physics
    double time = 0.0;               // scaled seconds since start
    double unscaledTime = 0.0;       // real seconds since start
    double realtimeSinceStartup = 0.0;
    int64_t frameCount = 0;
    bool inFixedStep = false;
    float playerTimeScale = 1.0f;
    int playerFramesPerStep = 1;
    float viewDeltaTime = 0.0f;
};

// The screen (window or the headless virtual screen) in pixels, read through
// `Screen` (screen.h).
struct ScreenState {
    int width = 1280;
    int height = 720;
    float dpi = 96.0f;
    bool fullScreen = false;
};

// Live objects by slot. Slots are reused, ids never are within a context.
struct RegistrySlot {
    Object* ptr = nullptr;
    int id = 0;
};
struct ObjectRegistry {
    std::vector<RegistrySlot> slots = std::vector<RegistrySlot>(1);  // slot 0: the empty Ref
    std::vector<uint32_t> freeSlots;
    int nextId = 0;
};

class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // This thread's context.
    static Context& Current();
    // The context made current on this thread, or null when none was.
    static Context* CurrentOrNull();

    Engine& engine() { return *engine_; }
    // A number no other context of this process has had: caches kept per
    // thread tell contexts apart by it, since a new context may reuse an old
    // one's address.
    const uint64_t serial;
    TimeState time;
    ScreenState screen;
    ObjectRegistry registry;
    // Transforms whose pose changed since the physics last read them.
    std::vector<Transform*> movedTransforms;
    // Pose changes of any transform so far (Transform::changeCount()).
    uint64_t transformChanges = 0;
    // Parallel::For regions open in this context (see parallel.h).
    std::atomic<int> activeRegions{0};

    // A module's state, made on first use.
    template <class T>
    T& Part() {
        const size_t id = PartId<T>();
        if (void* p = parts_[id].load(std::memory_order_acquire)) [[likely]]
            return *static_cast<T*>(p);
        return *static_cast<T*>(MakePart(
            id, [] { return static_cast<void*>(new T()); }, [](void* p) { delete static_cast<T*>(p); }));
    }
    // A module's state if it was made, else null.
    template <class T>
    T* FindPart() {
        return static_cast<T*>(parts_[PartId<T>()].load(std::memory_order_acquire));
    }

    static constexpr size_t kMaxParts = 256;

private:
    template <class T>
    static size_t PartId() {
        static const size_t id = NextPartId();  // a number per type, the same for every context
        return id;
    }
    static size_t NextPartId();
    void* MakePart(size_t id, void* (*make)(), void (*destroy)(void*));

    std::unique_ptr<Engine> engine_;
    std::array<std::atomic<void*>, kMaxParts> parts_{};
    struct Made {
        size_t id;
        void (*destroy)(void*);
    };
    std::vector<Made> made_;  // creation order
    std::mutex makeMutex_;
};

// Makes a context current on this thread until the scope ends, then puts the
// previous one back.
class ContextScope {
public:
    explicit ContextScope(Context& ctx);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    Context* previous_;
};

namespace detail {
inline thread_local Context* currentContext = nullptr;
Context& MakeThreadContext();
}  // namespace detail

inline Context& Context::Current() {
    if (Context* c = detail::currentContext) [[likely]]
        return *c;
    return detail::MakeThreadContext();
}

inline Context* Context::CurrentOrNull() {
    return detail::currentContext;
}

}  // namespace engine
