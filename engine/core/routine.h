// Timed routines as C++20 coroutines, owned by a component.
//
//   Coroutine Tick() {
//       while (alive) { Step(); co_await WaitForSeconds(0.1f); }
//   }
//   StartCoroutine(this, Tick());
//
// A routine runs at once up to its first wait. A wait ends at the first frame at
// which its time has passed, never in the frame that began it. Routines end when
// their owner is destroyed or its object deactivated, or on StopCoroutine.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>

namespace engine {

class Component;
struct RoutineState;

enum class WaitKind { None, NextFrame, Scaled, Realtime, Until, Child };

struct WaitCondition {
    WaitKind kind = WaitKind::None;
    double until = 0;        // time at which a timed wait ends
    int64_t startFrame = 0;  // frame in which the wait began
    std::function<bool()> predicate;
};

class Coroutine {
public:
    struct promise_type {
        RoutineState* state = nullptr;
        std::coroutine_handle<> parent;
        Coroutine get_return_object() {
            return Coroutine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Coroutine() = default;
    explicit Coroutine(Handle h) : h_(h) {}
    Coroutine(Coroutine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Coroutine& operator=(Coroutine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = o.h_;
            o.h_ = {};
        }
        return *this;
    }
    ~Coroutine() {
        if (h_) h_.destroy();
    }
    Handle release() {
        Handle h = h_;
        h_ = {};
        return h;
    }

    // Awaiting a routine inside another runs it as a nested step.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> awaiting) noexcept;
    void await_resume() noexcept {}

private:
    Handle h_;
};

// Waits. Each is a small value, so one object can be kept and awaited every tick.
struct WaitForSeconds {
    float seconds = 0;
    explicit WaitForSeconds(float s = 0) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Coroutine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
    float seconds = 0;
    explicit WaitForSecondsRealtime(float s = 0) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Coroutine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Coroutine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> predicate;
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    bool await_ready() const { return predicate && predicate(); }
    void await_suspend(Coroutine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Identifies a started routine for StopCoroutine; 0 is none.
using RoutineId = uint64_t;

RoutineId StartCoroutine(Component* owner, Coroutine routine);
void StopCoroutine(RoutineId id);
void StopAllCoroutines(Component* owner);
bool IsRoutineRunning(RoutineId id);

}  // namespace engine
