// Order-independent engine work spread over the cores.
//
// Game logic stays on the main thread. Only work whose result does not depend
// on the order of its items runs through here (each item writes only its own
// state), so a seeded battle plays the same with one thread or with many.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

namespace engine::Parallel {

// Most threads one process may ask for.
constexpr int kMaxThreads = 1024;

// Threads for parallel work, the calling one included; 1 runs everything on
// the calling thread. Values outside 1..kMaxThreads are clamped.
void SetThreadCount(int threads);
int ThreadCount();
// The cores of this machine (at least 1).
int HardwareThreads();

// Calls fn(begin, end) over slices of [0, count), possibly at the same time on
// several threads; returns when every slice is done. Small counts (below
// `grain`) and a thread count of 1 run in order on the calling thread.
void For(size_t count, const std::function<void(size_t, size_t)>& fn, size_t grain = 256);

// True while a For spreads its slices over threads. Lazily filled caches (the
// transforms' world values) are not written then: the work only reads.
inline std::atomic<int> activeRegions{0};
inline bool Active() {
    return activeRegions.load(std::memory_order_relaxed) != 0;
}

}  // namespace engine::Parallel
