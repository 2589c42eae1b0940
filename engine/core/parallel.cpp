/*
 * Splits an index range into slices and runs them in a TBB arena. The arena's size comes from one
 * process-wide thread count. Changing that count drops the arena, and the next For that needs
 * threads makes a new one.
 */
#include "engine/core/parallel.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace engine::Parallel {

namespace {
int& Threads() {
    static int threads = 1;
    return threads;
}

// One arena per thread count, made when first needed, so a run with one
// thread never starts the worker pool.
std::unique_ptr<tbb::task_arena>& Arena() {
    static std::unique_ptr<tbb::task_arena> arena;
    return arena;
}
}  // namespace

void SetThreadCount(int threads) {
    threads = std::clamp(threads, 1, kMaxThreads);
    if (threads == Threads()) return;
    Threads() = threads;
    Arena().reset();
}

int ThreadCount() {
    return Threads();
}

int HardwareThreads() {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void For(size_t count, const std::function<void(size_t, size_t)>& fn, size_t grain) {
    if (count == 0) return;
    grain = std::max<size_t>(grain, 1);
    // With the default grain, 256 items are one call fn(0, 256) here and 257 go to the arena.
    if (Threads() <= 1 || count <= grain) {
        fn(0, count);
        return;
    }
    auto& arena = Arena();
    if (!arena) arena = std::make_unique<tbb::task_arena>(Threads());
    // A destructor lowers the counter so that an exception from fn, which TBB passes on to the
    // caller, cannot leave Active() true.
    struct Region {
        Region() { activeRegions.fetch_add(1); }
        ~Region() { activeRegions.fetch_sub(1); }
    } region;
    arena->execute([&] {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, count, grain),
                          [&](const tbb::blocked_range<size_t>& r) { fn(r.begin(), r.end()); });
    });
}

}  // namespace engine::Parallel
