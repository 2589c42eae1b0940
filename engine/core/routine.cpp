/*
 * Suspends routines and links nested ones. Each wait records its condition and the suspended
 * handle in the RoutineState that a routine shares with those it awaits; nothing here resumes a
 * wait that has ended.
 */
#include "engine/core/routine.h"

#include "engine/core/engine.h"
#include "engine/core/time.h"

namespace engine {

namespace {
void SetWait(Coroutine::Handle h, WaitCondition condition) {
    RoutineState* s = h.promise().state;
    if (!s) return;
    s->leaf = h;
    condition.startFrame = Time::frameCount();
    s->wait = std::move(condition);
}
}  // namespace

// A nested routine hands control straight back to its parent, within the same frame. Only the
// outermost one marks the state finished.
std::coroutine_handle<> Coroutine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    auto& p = h.promise();
    if (p.parent) {
        if (p.state) p.state->leaf = p.parent;
        return p.parent;
    }
    if (p.state) p.state->finished = true;
    return std::noop_coroutine();
}

// The child takes over the shared state and becomes its leaf. Returning its handle starts it at
// once, so nesting alone costs no frame.
std::coroutine_handle<> Coroutine::await_suspend(std::coroutine_handle<promise_type> awaiting) noexcept {
    auto& child = h_.promise();
    child.state = awaiting.promise().state;
    child.parent = awaiting;
    if (child.state) {
        child.state->leaf = h_;
        child.state->wait = {};
    }
    return h_;
}

void WaitForSeconds::await_suspend(Coroutine::Handle h) const noexcept {
    WaitCondition w;
    w.kind = WaitKind::Scaled;
    w.until = Time::time() + seconds;
    SetWait(h, std::move(w));
}

void WaitForSecondsRealtime::await_suspend(Coroutine::Handle h) const noexcept {
    WaitCondition w;
    w.kind = WaitKind::Realtime;
    w.until = Time::realtimeSinceStartup() + seconds;
    SetWait(h, std::move(w));
}

void NextFrame::await_suspend(Coroutine::Handle h) const noexcept {
    WaitCondition w;
    w.kind = WaitKind::NextFrame;
    SetWait(h, std::move(w));
}

void WaitUntil::await_suspend(Coroutine::Handle h) const noexcept {
    WaitCondition w;
    w.kind = WaitKind::Until;
    w.predicate = predicate;
    SetWait(h, std::move(w));
}

}  // namespace engine
