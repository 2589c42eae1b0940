// A big battle plays the same with any number of threads: the crowd, the
// physics sync and every other phase spread over cores merge their results
// in a fixed order. Compared by the battle dump and by the state hash of
// every unit (positions included), over several seeds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "app/game_instance.h"
#include "engine/core/engine.h"
#include "engine/core/json.h"
#include "game/battle/search_plan.h"
#include "game/replay/state_hash.h"

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct Outcome {
    std::string dump;
    uint64_t hash = 0;
    int status = -1;
    game::SearchPlanStats plans;
};

Outcome Play(uint64_t seed, int units, double seconds, int threads, bool plans = true) {
    fs::path dir = fs::temp_directory_path() /
                   ("armybattle-threads-" + std::to_string(::getpid()) + "-" + std::to_string(threads));
    fs::remove_all(dir);
    fs::create_directories(dir);
    Outcome r;
    {
        engine::LaunchOptions options;
        options.seed = seed;
        options.units = units;
        options.threads = threads;
        options.dataDir = dir.string();
        armybattle::GameInstance game(options);
        {
            engine::ContextScope scope(game.context());
            game::SetSearchPlans(plans);
        }
        std::istringstream script("load BattleTest\nstep 2\nbattle-start\nwait " + std::to_string(seconds) +
                                  "\ndump battle\n");
        std::ostringstream out;
        r.status = game.RunScript(script, out);
        std::string s = out.str();
        size_t end = s.find_last_not_of('\n');
        size_t start = s.rfind('\n', end);
        start = start == std::string::npos ? 0 : start + 1;
        r.dump = s.substr(start, end - start + 1);
        engine::ContextScope scope(game.context());
        game::StateHasher hasher;
        hasher.TrackBattleUnits();
        r.hash = hasher.Sample(0).hash;
        r.plans = game::GetSearchPlanStats();
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return r;
}

void ExpectSameForEveryThreadCount(int units, double seconds) {
    for (uint64_t seed : {3u, 11u, 29u}) {
        Outcome one = Play(seed, units, seconds, 1);
        ASSERT_EQ(one.status, 0) << one.dump;
        engine::Json dump;
        ASSERT_TRUE(engine::ParseJson(one.dump, dump)) << one.dump;
        ASSERT_EQ(dump.value("dump", ""), "battle");
        for (int threads : {2, 4, 8}) {
            Outcome many = Play(seed, units, seconds, threads);
            EXPECT_EQ(many.status, 0);
            EXPECT_EQ(many.dump, one.dump) << "seed " << seed << ", " << threads << " threads";
            EXPECT_EQ(many.hash, one.hash) << "seed " << seed << ", " << threads << " threads";
        }
    }
}

}  // namespace

TEST(ThreadCount, TwoThousandASideIsTheSameBattleOnOneTwoFourAndEightThreads) {
    if (kSanitized)
        GTEST_SKIP() << "2,000 a side is too slow under a sanitizer; the small battle below "
                        "checks the same property there";
    ExpectSameForEveryThreadCount(2000, 4);
}

TEST(ThreadCount, ASmallBattleIsTheSameBattleOnOneTwoFourAndEightThreads) {
    // Long enough for the armies to meet, so the merges of fights are compared
    // too, not only the march. Smaller under a sanitizer, to fit its time.
    if (kSanitized)
        ExpectSameForEveryThreadCount(100, 10);
    else
        ExpectSameForEveryThreadCount(300, 12);
}

TEST(ThreadCount, SearchesWorkedOutAheadGiveTheBattleOfSearchesOneByOne) {
    // The plans are made from one snapshot of the frame and checked at each
    // unit's turn; the battle without them is the reference. Over many seeds,
    // and the plans must both stand and fail to stand somewhere, or the check
    // of what changed since the snapshot was never put to the test.
    const int units = kSanitized ? 60 : 200;
    const double seconds = kSanitized ? 8 : 12;
    uint64_t taken = 0, stale = 0;
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        Outcome plain = Play(seed, units, seconds, 2, false);
        ASSERT_EQ(plain.status, 0) << plain.dump;
        Outcome planned = Play(seed, units, seconds, 2, true);
        EXPECT_EQ(planned.status, 0);
        EXPECT_EQ(planned.dump, plain.dump) << "seed " << seed;
        EXPECT_EQ(planned.hash, plain.hash) << "seed " << seed;
        EXPECT_EQ(plain.plans.taken + plain.plans.stale, 0u) << "plans were made while switched off";
        taken += planned.plans.taken;
        stale += planned.plans.stale;
    }
    EXPECT_GT(taken, 0u);
    EXPECT_GT(stale, 0u);
}
