// Parallel::For hands out every item once, whatever runs it: either backend,
// any thread count, and whether small work stays on the calling thread or
// is spread (the choice that measures the work first and then decides).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/core/parallel.h"

namespace {

namespace Parallel = engine::Parallel;

// Puts back what the tests change, for the tests after them.
struct Restore {
    // Read when the object is made, so Restore must be declared before the first SetBackend. As a
    // local it also runs when an ASSERT leaves the test early.
    std::string backend = Parallel::Backend();
    ~Restore() {
        Parallel::SetThreadCount(1);
        Parallel::SetAdaptive(true);
        Parallel::SetBackend(backend);
    }
};

TEST(ParallelFor, EveryItemOnceInRangeForEveryBackendCountAndChoice) {
    Restore restore;
    const std::string build = Parallel::Backend();
    std::vector<std::string> backends{"serial", build};
    // A serial build has no threads to try, so its list is "serial" twice.
    if (build != "serial") backends.push_back("threads");
    // None at all, a single item, the sizes on either side of 256, and a count that 16 does not
    // divide.
    const size_t counts[] = {0, 1, 255, 256, 257, 5000};
    for (const std::string& backend : backends) {
        ASSERT_TRUE(Parallel::SetBackend(backend)) << backend;
        for (bool adaptive : {true, false})
            for (int threads : {1, 2, 8}) {
                Parallel::SetAdaptive(adaptive);
                Parallel::SetThreadCount(threads);
                for (size_t count : counts) {
                    // More calls than the re-measuring period, so both a
                    // measured run and spread runs are among them.
                    for (int call = 0; call < 40; ++call) {
                        // Ranges may run on several threads at once, so the counters are atomic. A
                        // fresh set for each call means one call's repeat cannot hide another's
                        // gap.
                        std::vector<std::atomic<int>> seen(count);
                        std::atomic<bool> outside{false};
                        Parallel::For(
                            count,
                            [&](size_t b, size_t e) {
                                // A bad range is only noted here and asserted after For has
                                // returned, on the calling thread. With a count of 0, any call at
                                // all sets the flag.
                                if (b >= e || e > count) outside = true;
                                // The extra i < count keeps a range that is too long from writing
                                // past the end of seen.
                                for (size_t i = b; i < e && i < count; ++i) seen[i].fetch_add(1);
                                // Enough work per item for a spread to pay.
                                volatile double x = 0;
                                // volatile keeps the compiler from dropping work whose result is
                                // not used. x is local to the call, so threads do not share it.
                                for (size_t i = b; i < e; ++i)
                                    for (int k = 0; k < 200; ++k) x = x + 1.0;
                            },
                            16);
                        ASSERT_FALSE(outside) << backend << " " << threads << " threads, " << count;
                        for (size_t i = 0; i < count; ++i)
                            ASSERT_EQ(seen[i].load(), 1)
                                << backend << " " << threads << " threads, item " << i << " of " << count
                                << (adaptive ? "" : ", spread");
                    }
                }
            }
    }
}

// The inner calls start from inside the outer one's ranges. If they waited for threads that were
// all busy with the outer call, the test would hang instead of failing.
TEST(ParallelFor, ANestedCallRunsEveryItemOnce) {
    Restore restore;
    const std::string build = Parallel::Backend();
    for (const std::string& backend : {build, std::string("threads")}) {
        // A backend that is not in this build is passed over.
        if (!Parallel::SetBackend(backend)) continue;
        Parallel::SetThreadCount(4);
        Parallel::SetAdaptive(false);
        // Each pair of outer and inner item has its own slot, i * 64 + j. Pair (2, 3), for
        // example, counts in slot 131.
        std::vector<std::atomic<int>> seen(64 * 64);
        Parallel::For(
            64,
            [&](size_t b, size_t e) {
                for (size_t i = b; i < e; ++i)
                    Parallel::For(
                        64,
                        [&](size_t b2, size_t e2) {
                            for (size_t j = b2; j < e2; ++j) seen[i * 64 + j].fetch_add(1);
                        },
                        8);
            },
            4);
        for (size_t k = 0; k < seen.size(); ++k) ASSERT_EQ(seen[k].load(), 1) << backend << " item " << k;
    }
}

TEST(ParallelFor, TheClockCountsTimeInsideCallsAndANameNotBuiltIsRefused) {
    Restore restore;
    // The clock is a running total that earlier calls have already added to, so only its growth is
    // checked.
    const double before = Parallel::ParallelSeconds();
    Parallel::For(
        1000,
        [](size_t b, size_t e) {
            // A million additions in all, so that the time spent is large enough to measure.
            volatile double x = 0;
            for (size_t i = b; i < e; ++i)
                for (int k = 0; k < 1000; ++k) x = x + 1.0;
        },
        256);
    EXPECT_GT(Parallel::ParallelSeconds(), before);

    const std::string build = Parallel::Backend();
    EXPECT_FALSE(Parallel::SetBackend("openmp"));
    EXPECT_FALSE(Parallel::SetBackend(""));
    EXPECT_EQ(Parallel::Backend(), build) << "a refused name changed the backend";
}

}  // namespace
