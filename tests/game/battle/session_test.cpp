/*
 * Checks the GameManager session object: its first values, its counters and what it reports to the
 * level controller. A report needs two things, an object tagged "GameController" in the scene and
 * a function set in the static Hooks; with either absent, the call stays silent.
 * FakeLevelController supplies the controller and returns a list of the codes passed to the level
 * check, 0 for a completed task and the given number for a loss.
 */
#include "battle_fixture.h"
#include "game/session/scenes.h"

namespace battle_test {
namespace {

using SessionTest = BattleFixture;

// Level and player count from 1, and placed is the one flag that starts true. Comparing the
// addresses shows that a second access returns the same object.
TEST_F(SessionTest, FirstAccessHasTheInitialValues) {
    GameManager& s = GameManager::Instance();
    EXPECT_EQ(&s, &GameManager::Instance());
    EXPECT_FALSE(s.Initialized);
    EXPECT_EQ(s.CurrentLevel, 1);
    EXPECT_EQ(s.CurrentPlayer, 1);
    EXPECT_TRUE(s.GameStatus.empty());
    EXPECT_EQ(s.Objectives, 0);
    EXPECT_EQ(s.SessionStatus, 0);
    EXPECT_FALSE(s.SessionAd);
    EXPECT_EQ(s.Prefab_to_Instantiate, nullptr);
    EXPECT_EQ(s.MetaOfPlayer, nullptr);
    EXPECT_EQ(s.PriceOfObjectToInstantiate, 0);
    EXPECT_EQ(s.UpgradeId, 0);
    EXPECT_FALSE(s.Sandbox);
    EXPECT_FALSE(s.BattleStarted);
    EXPECT_TRUE(s.placed);
}

// The list must be held by reference to see the codes added later. The case starting at 0 stays at
// 0 yet still reports.
TEST_F(SessionTest, TaskCompleteLowersObjectivesNeverBelowZero) {
    std::vector<int>& checks = FakeLevelController();
    struct Case {
        int before, after;
    };
    for (Case c : {Case{1, 0}, Case{0, 0}, Case{3, 2}}) {
        checks.clear();
        GameManager::Instance().Objectives = c.before;
        GameManager::Instance().TaskComplete();
        EXPECT_EQ(GameManager::Instance().Objectives, c.after);
        EXPECT_EQ(checks, std::vector<int>{0}) << "the level check runs every time";
    }
}

// GameStatus acts as the latch: while it reads "Loose", a further loss is only logged and does not
// reach the controller.
TEST_F(SessionTest, LossIsReportedOncePerLevel) {
    std::vector<int>& checks = FakeLevelController();
    GameManager& s = GameManager::Instance();
    s.GameLoose(1);
    s.GameLoose(1);
    EXPECT_EQ(s.GameStatus, "Loose");
    EXPECT_EQ(checks, std::vector<int>{1});
    EXPECT_EQ(Debug::Count("Game loose being called multiple times !"), 1);
    // The level scene reopens: the controller clears the status, a new loss counts.
    s.GameStatus.clear();
    s.GameLoose(2);
    EXPECT_EQ(checks, (std::vector<int>{1, 2}));
}

// The hooks are set but no object carries the controller tag, so none may be called. The objective
// is still counted down from 1 to 0.
TEST_F(SessionTest, ReportsWithoutLevelControllerAreQuiet) {
    int calls = 0;
    GameManager::Hooks().OnLevelCheck = [&](GameObject*, int) { return ++calls, true; };
    GameManager::Hooks().SetTimerPaused = [&](GameObject*, bool) { return ++calls, true; };
    GameManager& s = GameManager::Instance();
    s.Objectives = 1;
    s.TaskComplete();
    s.PauseTimer();
    s.ResumeTimer();
    s.SwitchPlayer(1, true);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(s.Objectives, 0);
    EXPECT_TRUE(Debug::Entries().empty());
    // With a controller but no hooks set yet, also quiet.
    GameManager::Hooks() = {};
    // The tag alone makes this object the controller, so now only the hooks are missing.
    CreateGameObject("Controller")->tag = "GameController";
    s.TaskComplete();
    s.PauseTimer();
    EXPECT_TRUE(Debug::Entries().empty());
}

// One hook serves both calls: true means pause, false means resume.
TEST_F(SessionTest, TimerPauseReachesTheController) {
    FakeLevelController();
    std::vector<bool> paused;
    GameManager::Hooks().SetTimerPaused = [&](GameObject*, bool p) {
        paused.push_back(p);
        return true;
    };
    GameManager::Instance().PauseTimer();
    GameManager::Instance().ResumeTimer();
    EXPECT_EQ(paused, (std::vector<bool>{true, false}));
}

TEST_F(SessionTest, SceneNamesMatchTheirValues) {
    // Listed in enum order. The loop runs to kSceneCount, so a new scene needs its name added here
    // too.
    const char* names[] = {"SplashScreen", "MainMenu", "LevelSelection", "PlayerSelection", "GamePlay"};
    for (int i = 0; i < kSceneCount; ++i) EXPECT_STREQ(ToString(static_cast<Scenes>(i)), names[i]);
}

}  // namespace
}  // namespace battle_test
