// Order-independent engine work spread over the cores.
//
// Game logic stays on the main thread. Only work whose result does not depend
// on the order of its items runs through here (each item writes only its own
// state), so a seeded battle plays the same with one thread or with many.
//
// The backend is chosen when the build is configured (ARMYBATTLE_PARALLEL):
// oneTBB by default, a small std::thread pool for the ThreadSanitizer build
// (TSan cannot see into TBB's own synchronisation), or none at all for the
// browser build. Every backend keeps the same contract. Thread counts and
// pools belong to the engine context, so two battles side by side each have
// their own.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace engine::Parallel {

// Most threads one process may ask for.
constexpr int kMaxThreads = 1024;

// Threads for parallel work, the calling one included; 1 runs everything on
// the calling thread. Values outside 1..kMaxThreads are clamped.
void SetThreadCount(int threads);
int ThreadCount();
// The cores this process may run on (its affinity mask; at least 1).
int HardwareThreads();
// What a run asks for when it is not told: the cores of the affinity mask
// that other work on the machine leaves free (by its one-minute load), at
// least 1. Threads beyond the free cores only wait on each other: a slice
// held by a thread the system put aside holds up the whole phase.
int DefaultThreads();
// The same from given figures (for tests): cores in the mask, cores online
// and the machine's load average.
int DefaultThreadsFor(int affinityCores, int onlineCores, double load);
// The backend in use: "tbb", "threads" or "serial".
const char* Backend();
// Picks the backend of this context by that name: "serial" always, "tbb" in
// a TBB build, "threads" (our own pool, whose idle workers sleep) in any
// build with threads. False, and nothing changed, for any other name.
bool SetBackend(const std::string& name);
// On (the default), a For whose work is too small to pay for waking the
// workers runs on the calling thread, and one that pays for only a few
// threads wakes only those. Off, every For is spread over all threads (the
// baseline for measuring that choice).
void SetAdaptive(bool on);

// Calls fn(begin, end) over slices of [0, count), possibly at the same time on
// several threads; returns when every slice is done. Small counts (below
// `grain`), a thread count of 1 and work that would not pay for the spread
// run in order on the calling thread. The slices run in the caller's engine
// context.
void For(size_t count, const std::function<void(size_t, size_t)>& fn, size_t grain = 256);

// True while a For of this context spreads its slices over threads. Lazily
// filled caches (the transforms' world values) are not written then: the work
// only reads.
bool Active();

// Wall seconds this context has spent inside For calls since it began, on
// one thread or many: a frame's time less the change in this is the part of
// it that no thread count can shorten.
double ParallelSeconds();

}  // namespace engine::Parallel
