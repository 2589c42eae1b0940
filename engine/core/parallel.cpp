#include "engine/core/parallel.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/context.h"

#if ARMYBATTLE_PARALLEL_TBB
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#endif

namespace engine::Parallel {

namespace {

#if ARMYBATTLE_PARALLEL_THREADS || ARMYBATTLE_PARALLEL_TBB
#define ARMYBATTLE_HAS_POOL 1
// A fixed set of workers that sleep on a condition variable between jobs. A
// job is cut into slices of `grain` items handed out by one counter; the
// calling thread takes slices too.
class ThreadPool {
public:
    explicit ThreadPool(int threads) {
        for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { Work(); });
    }
    ~ThreadPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_) t.join();
    }

    void Run(Context& ctx, size_t count, size_t grain, const std::function<void(size_t, size_t)>& fn) {
        std::unique_lock<std::mutex> lock(mutex_);
        job_ = {&ctx, &fn, count, grain};
        next_.store(0);
        busy_ = static_cast<int>(workers_.size());
        busyNow_.store(busy_, std::memory_order_relaxed);
        ++generation_;
        lock.unlock();
        wake_.notify_all();
        Slices();
        // The last slices are in hand elsewhere and end soon: a short look
        // before sleeping saves a wake-up, and is too short to cost a core.
        for (int i = 0; i < kCallerSpins && busyNow_.load(std::memory_order_acquire) != 0; ++i)
            std::this_thread::yield();
        lock.lock();
        done_.wait(lock, [&] { return busy_ == 0; });
        job_ = {};
    }

private:
    static constexpr int kCallerSpins = 64;
    struct Job {
        Context* ctx = nullptr;
        const std::function<void(size_t, size_t)>* fn = nullptr;
        size_t count = 0;
        size_t grain = 1;
    };

    void Slices() {
        ContextScope scope(*job_.ctx);
        for (;;) {
            size_t begin = next_.fetch_add(job_.grain);
            if (begin >= job_.count) break;
            (*job_.fn)(begin, std::min(job_.count, begin + job_.grain));
        }
    }

    void Work() {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
            if (quit_) return;
            seen = generation_;
            lock.unlock();
            Slices();
            busyNow_.fetch_sub(1, std::memory_order_release);
            lock.lock();
            if (--busy_ == 0) done_.notify_one();
        }
    }

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    Job job_;
    std::atomic<size_t> next_{0};
    std::atomic<int> busyNow_{0};  // workers still in the job, read without the lock
    uint64_t generation_ = 0;
    int busy_ = 0;
    bool quit_ = false;
};
#endif

enum class Kind { Serial, Tbb, Threads };

Kind DefaultBackend() {
#if ARMYBATTLE_PARALLEL_TBB
    return Kind::Tbb;
#elif ARMYBATTLE_PARALLEL_THREADS
    return Kind::Threads;
#else
    return Kind::Serial;
#endif
}

struct ItemCost {
    double ns = -1;  // per item on one thread; below 0 not yet measured
    uint32_t calls = 0;
};

// A spread For costs some microseconds of waking and joining, more on a busy
// machine, and each slice must outweigh its hand-out. Below this much work
// on one thread a call stays there.
constexpr double kMinSpreadNs = 40'000;
// Each thread a spread For wakes should get at least this much work.
constexpr double kMinThreadNs = 15'000;
// Every so many calls of a kind run on one thread to measure it again: the
// work per item moves as a battle goes on.
constexpr uint32_t kRemeasureEvery = 32;

struct ParallelState {
    int threads = 1;
    double parallelSeconds = 0;
    bool clocking = false;  // an outermost For is open
    bool adaptive = true;   // small work stays on the calling thread
    Kind backend = DefaultBackend();
    // Made when first needed, so a run with one thread never starts workers.
#if ARMYBATTLE_PARALLEL_TBB
    std::unique_ptr<tbb::task_arena> arena;
#endif
#if ARMYBATTLE_HAS_POOL
    std::unique_ptr<ThreadPool> pool;
#endif
    // What one item of each kind of work costs on one thread, by the type
    // of the function called: work too small to pay for waking the workers
    // runs on the calling thread.
    std::unordered_map<std::type_index, ItemCost> costs;
};

ParallelState& S() {
    return Context::Current().Part<ParallelState>();
}

struct Region {
    explicit Region(Context& c) : ctx(c) { ctx.activeRegions.fetch_add(1); }
    ~Region() { ctx.activeRegions.fetch_sub(1); }
    Context& ctx;
};

}  // namespace

void SetThreadCount(int threads) {
#if !ARMYBATTLE_PARALLEL_TBB && !ARMYBATTLE_PARALLEL_THREADS
    threads = 1;
#endif
    threads = std::clamp(threads, 1, kMaxThreads);
    ParallelState& s = S();
    if (threads == s.threads) return;
    s.threads = threads;
#if ARMYBATTLE_PARALLEL_TBB
    s.arena.reset();
#endif
#if ARMYBATTLE_HAS_POOL
    s.pool.reset();
#endif
}

bool SetBackend(const std::string& name) {
    ParallelState& s = S();
    Kind b;
    if (name == "serial") b = Kind::Serial;
#if ARMYBATTLE_PARALLEL_TBB
    else if (name == "tbb")
        b = Kind::Tbb;
#endif
#if ARMYBATTLE_HAS_POOL
    else if (name == "threads")
        b = Kind::Threads;
#endif
    else
        return false;
    s.backend = b;
    return true;
}

void SetAdaptive(bool on) {
    S().adaptive = on;
}

int ThreadCount() {
    return S().threads;
}

int HardwareThreads() {
#if !defined(__EMSCRIPTEN__)  // the browser has no affinity mask
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
#endif
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int DefaultThreadsFor(int affinityCores, int onlineCores, double load) {
    affinityCores = std::max(1, affinityCores);
    onlineCores = std::max(affinityCores, onlineCores);
    if (!(load >= 0) || !std::isfinite(load)) load = 0;
    // The load is spread over the whole machine: the mask's share of it is
    // busy with others. Half a core's load is rounded away, so a quiet
    // machine's background noise costs no thread.
    double busy = load * affinityCores / onlineCores;
    int free = affinityCores - static_cast<int>(std::floor(busy + 0.5));
    return std::clamp(free, 1, affinityCores);
}

int DefaultThreads() {
    double load = 0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    int onlineCores = online > 0 && online < kMaxThreads ? static_cast<int>(online) : HardwareThreads();
    return DefaultThreadsFor(HardwareThreads(), onlineCores, load);
}

const char* Backend() {
    switch (S().backend) {
        case Kind::Tbb:
            return "tbb";
        case Kind::Threads:
            return "threads";
        case Kind::Serial:
            break;
    }
    return "serial";
}

double ParallelSeconds() {
    return S().parallelSeconds;
}

bool Active() {
    return Context::Current().activeRegions.load(std::memory_order_relaxed) != 0;
}

namespace {

double NsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

// Runs the whole range on this thread, timed into the kind's cost.
void RunMeasured(ItemCost& cost, size_t count, const std::function<void(size_t, size_t)>& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    fn(0, count);
    const double ns = NsSince(t0) / static_cast<double>(count);
    cost.ns = cost.ns < 0 ? ns : 0.5 * (cost.ns + ns);
}

}  // namespace

void For(size_t count, const std::function<void(size_t, size_t)>& fn, size_t grain) {
    if (count == 0) return;
    grain = std::max<size_t>(grain, 1);
    ParallelState& s = S();
    Context& ctx = Context::Current();
    // Only the outermost call is clocked: a nested one runs inside its time
    // (the flag is written before any slice starts and after all have ended).
    struct Clocked {
        ParallelState* s;
        std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
        ~Clocked() {
            if (!s) return;
            s->clocking = false;
            s->parallelSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        }
    } clocked{s.clocking ? nullptr : &s};
    const bool outermost = !s.clocking;
    if (outermost) s.clocking = true;  // a nested call may be on a worker: it only reads
    if (s.threads <= 1 || count <= grain || s.backend == Kind::Serial) {
        fn(0, count);
        return;
    }
    // How many threads the work pays for. Only the outermost call decides
    // (a nested one runs on a worker, and the costs are the caller's).
    size_t threads = static_cast<size_t>(s.threads);
    if (outermost && s.adaptive) {
        ItemCost& cost = s.costs[std::type_index(fn.target_type())];
        if (cost.ns < 0 || ++cost.calls % kRemeasureEvery == 0) {
            RunMeasured(cost, count, fn);
            return;
        }
        const double work = cost.ns * static_cast<double>(count);
        if (work < kMinSpreadNs) {
            RunMeasured(cost, count, fn);
            return;
        }
        threads = std::clamp<size_t>(static_cast<size_t>(work / kMinThreadNs), 2, threads);
        // Slices big enough that no more than a few per thread are handed out.
        grain = std::max(grain, (count + threads * 4 - 1) / (threads * 4));
    }
    Region region(ctx);
    if (s.backend == Kind::Tbb) {
#if ARMYBATTLE_PARALLEL_TBB
        if (!s.arena) s.arena = std::make_unique<tbb::task_arena>(s.threads);
        s.arena->execute([&] {
            tbb::parallel_for(tbb::blocked_range<size_t>(0, count, grain),
                              [&](const tbb::blocked_range<size_t>& r) {
                                  ContextScope scope(ctx);
                                  fn(r.begin(), r.end());
                              });
        });
        return;
#endif
    }
#if ARMYBATTLE_HAS_POOL
    // The pool runs one job at a time: a call from inside one of its slices
    // runs on that worker.
    if (!outermost) {
        fn(0, count);
        return;
    }
    if (!s.pool) s.pool = std::make_unique<ThreadPool>(s.threads);
    s.pool->Run(ctx, count, grain, fn);
#else
    fn(0, count);
#endif
}

}  // namespace engine::Parallel
