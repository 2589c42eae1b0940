// Whole games in engine contexts of their own: a battle played twice in one
// process, or two at once on two threads, plays exactly the same every time.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "app/game_instance.h"
#include "engine/core/engine.h"
#include "engine/core/json.h"
#include "game/replay/state_hash.h"

namespace fs = std::filesystem;

namespace {

struct BattleResult {
    std::string dump;   // the script's answers, `dump battle` last
    uint64_t hash = 0;  // the state hash of every unit at the end
    int status = -1;
};

class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag) {
        path_ = fs::temp_directory_path() / ("armybattle-context-" + tag + "-" + std::to_string(::getpid()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string str() const { return path_.string(); }

private:
    fs::path path_;
};

BattleResult PlayBattleTest(uint64_t seed, int units, double seconds, int threads,
                            const std::string& dataDir) {
    engine::LaunchOptions options;
    options.seed = seed;
    options.units = units;
    options.threads = threads;
    options.dataDir = dataDir;
    armybattle::GameInstance game(options);
    std::istringstream script("load BattleTest\nstep 2\nbattle-start\nwait " + std::to_string(seconds) +
                              "\ndump battle\n");
    std::ostringstream out;
    BattleResult r;
    r.status = game.RunScript(script, out);
    r.dump = out.str();
    engine::ContextScope scope(game.context());
    game::StateHasher hasher;
    hasher.TrackBattleUnits();
    r.hash = hasher.Sample(0).hash;
    return r;
}

// The last line of the answers: the battle dump.
std::string LastLine(const std::string& s) {
    size_t end = s.find_last_not_of('\n');
    size_t start = s.rfind('\n', end);
    return s.substr(start == std::string::npos ? 0 : start + 1,
                    end - (start == std::string::npos ? 0 : start + 1) + 1);
}

}  // namespace

TEST(EngineContext, SameBattleTwiceInOneProcessAndOnTwoThreadsAtOnce) {
    constexpr uint64_t kSeed = 9;
    constexpr int kUnits = 200;
    constexpr double kSeconds = 20;
    ScratchDir a("a"), b("b"), c("c"), d("d");

    BattleResult first = PlayBattleTest(kSeed, kUnits, kSeconds, 2, a.str());
    ASSERT_EQ(first.status, 0) << first.dump;
    engine::Json dump;
    ASSERT_TRUE(engine::ParseJson(LastLine(first.dump), dump)) << first.dump;
    ASSERT_EQ(dump.value("dump", ""), "battle");
    // The battle is under way and has cost lives on both sides: a frozen or
    // empty battle would agree with itself trivially.
    EXPECT_LT(dump.value("TeamACount", kUnits), kUnits);
    EXPECT_LT(dump.value("TeamBCount", kUnits), kUnits);

    BattleResult second = PlayBattleTest(kSeed, kUnits, kSeconds, 2, b.str());
    EXPECT_EQ(LastLine(second.dump), LastLine(first.dump));
    EXPECT_EQ(second.hash, first.hash);

    BattleResult left, right;
    std::thread t1([&] { left = PlayBattleTest(kSeed, kUnits, kSeconds, 2, c.str()); });
    std::thread t2([&] { right = PlayBattleTest(kSeed, kUnits, kSeconds, 2, d.str()); });
    t1.join();
    t2.join();
    EXPECT_EQ(LastLine(left.dump), LastLine(first.dump));
    EXPECT_EQ(LastLine(right.dump), LastLine(first.dump));
    EXPECT_EQ(left.hash, first.hash);
    EXPECT_EQ(right.hash, first.hash);
}

TEST(EngineContext, ADestroyedContextLeavesTheThreadWithNone) {
    uint64_t destroyedSerial = 0;
    engine::Context* before = engine::Context::CurrentOrNull();
    {
        engine::Context ctx;
        destroyedSerial = ctx.serial;
        engine::ContextScope scope(ctx);
        EXPECT_EQ(engine::Context::CurrentOrNull(), &ctx);
        engine::CreateGameObject("Probe");
        EXPECT_EQ(engine::Engine::Get().LiveObjectCount(), 1u);
    }
    // The thread is back to what it had, not left pointing at the dead one.
    EXPECT_EQ(engine::Context::CurrentOrNull(), before);
    // A fresh context sees none of the old one's objects.
    engine::Context other;
    engine::ContextScope scope(other);
    EXPECT_EQ(engine::Engine::Get().LiveObjectCount(), 0u);
    // Per-thread caches tell contexts apart by serial, even where a new one
    // takes the old one's address.
    EXPECT_NE(other.serial, destroyedSerial);
}
