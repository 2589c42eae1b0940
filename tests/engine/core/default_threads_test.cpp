// The thread count a run takes when it is not told one.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/parallel.h"

namespace {

using engine::Parallel::DefaultThreadsFor;

TEST(DefaultThreads, TakesTheFreeCoresOfTheMaskAndNeverMoreOrLessThanItCan) {
    struct Case {
        const char* what;
        int mask, online;
        double load;
        int expect;
    };
    // The load is scaled to the mask's share of the online cores and taken off the mask. With mask
    // 4, online 16 and load 8 the share is 8 * 4 / 16 = 2, which leaves 2. With mask 8 and online
    // 2, online counts as 8, so a load of 2 leaves 6. A load of 56 on 15 cores would go below
    // zero, and the result stops at 1.
    const Case cases[] = {
        {"quiet machine: every core of the mask", 8, 8, 0.0, 8},
        {"background noise costs nothing", 8, 8, 0.4, 8},
        {"three busy cores leave five", 8, 8, 3.0, 5},
        {"overloaded machine: one", 15, 15, 56.0, 1},
        {"the mask's share of the load only", 4, 16, 8.0, 2},
        {"a mask of one is one", 1, 16, 0.0, 1},
        {"online below the mask is taken as the mask", 8, 2, 2.0, 6},
        {"nonsense load is read as none", 8, 8, NAN, 8},
        {"negative load is read as none", 8, 8, -5.0, 8},
        {"infinite load is read as none", 8, 8, INFINITY, 8},
        {"a mask of zero still gives a thread", 0, 0, 0.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DefaultThreadsFor(c.mask, c.online, c.load), c.expect);
    }
}

// The real load changes from run to run, so only the bounds can be checked.
TEST(DefaultThreads, TheMachinesOwnFigureLiesWithinTheMask) {
    int n = engine::Parallel::DefaultThreads();
    EXPECT_GE(n, 1);
    EXPECT_LE(n, engine::Parallel::HardwareThreads());
}

}  // namespace
