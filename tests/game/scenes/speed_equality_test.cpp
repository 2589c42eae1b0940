// Fast forward repeats whole frames, so a seeded battle ends the same at 4x as
// at 1x: same winner, same survivors with the same health, same gems. Checked
// over many seeds, each battle driven through the script driver.
#include <set>
#include <sstream>

#include "app/script_driver.h"
#include "engine/host/frontend.h"
#include "game/scenes/battle_desktop_controls.h"
#include "game/session/time_controls.h"
#include "level_fixture.h"

namespace level_test {
namespace {

class SpeedEqualityTest : public LevelTest {
protected:
    // The battle's result: counts, survivors with their health, saved gems.
    Json Play(unsigned seed, bool fast) {
        TearDown();
        SetUp();
        Random::InitState(seed);
        GameManager::Instance().CurrentLevel = 3;
        std::string script = "load GamePlay\nstep 2\nclick Ranged\nclick Unit0\n";
        for (int k = 0; k < 6; ++k) {
            Vector3 p = FrontSlot(k);
            script += "touch-world " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                      std::to_string(p.z) + "\n";
        }
        script += "click StartButton\n";
        if (fast) script += "speed 4\n";
        script += "battle-wait 400\ndump battle\ndump save\n";
        HeadlessFrontend frontend;
        frontend.Init(Launch(), nullptr);
        std::ostringstream out;
        armybattle::ScriptDriver driver(frontend, out);
        std::istringstream in(script);
        EXPECT_EQ(driver.Run(in), 0) << out.str();
        Json result = Json::object();
        std::istringstream lines(out.str());
        std::string line;
        while (std::getline(lines, line)) {
            Json j;
            if (!ParseJson(line, j) || !j.is_object()) continue;
            if (j.contains("over")) result["winner"] = j.value("winner", "none");
            if (j.value("dump", "") == "save") result["Gems"] = j["Gems"];
            if (j.value("dump", "") != "battle") continue;
            result["TeamACount"] = j["TeamACount"];
            result["TeamBCount"] = j["TeamBCount"];
            Json survivors = Json::array();
            for (const Json& u : j["units"]) {
                Json s = u;
                // Where a survivor stands after the last blow may differ by the
                // few frames the last fast step overshoots; the fight does not.
                for (const char* k : {"position", "state", "targetPosition"}) s.erase(k);
                survivors.push_back(s);
            }
            result["survivors"] = survivors;
        }
        return result;
    }
};

TEST_F(SpeedEqualityTest, ASeededBattleEndsTheSameAtFourTimesSpeed) {
    std::set<std::string> winners;
    for (unsigned seed = 1; seed <= 10; ++seed) {
        Json normal = Play(seed, false);
        Json fast = Play(seed, true);
        ASSERT_TRUE(normal.contains("survivors")) << normal;
        EXPECT_NE(normal.value("winner", "none"), "none") << "seed " << seed << " did not end";
        EXPECT_EQ(normal, fast) << "seed " << seed;
        winners.insert(normal.value("winner", ""));
    }
    EXPECT_GE(winners.size(), 1u);
}

}  // namespace
}  // namespace level_test

namespace level_test {
namespace {

// The player's speed sits on top of the game's own time scale: the finishing
// shot's 0.2 runs at the chosen speed and the 1 it restores keeps the choice;
// the result screen is back at 1x. (A pausing ad: desktop_scripts_test.)
TEST_F(SpeedEqualityTest, TheFinishingShotRunsAtTheChosenSpeedAndTheResultAtOne) {
    std::string script = "load GamePlay\nstep 2\nclick Ranged\nclick Unit0\n";
    for (int k = 0; k < 4; ++k) {
        Vector3 p = FrontSlot(k);
        script += "touch-world " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                  std::to_string(p.z) + "\n";
    }
    script += "click StartButton\nspeed 2\n";
    HeadlessFrontend frontend;
    frontend.Init(Launch(), nullptr);
    std::ostringstream out;
    armybattle::ScriptDriver driver(frontend, out);
    std::istringstream in(script);
    ASSERT_EQ(driver.Run(in), 0) << out.str();
    ASSERT_EQ(Time::playerFramesPerStep(), 2);

    bool sawShot = false, sawRestore = false;
    for (int i = 0; i < 60 * 120 && !BattleResultShowing(); ++i) {
        Step();
        if (BattleResultShowing()) break;
        if (Time::timeScale() == 0.2f) {
            sawShot = true;
            EXPECT_EQ(Time::playerFramesPerStep(), 2);
        } else if (sawShot) {
            sawRestore = true;
            EXPECT_EQ(Time::timeScale(), 1.0f);
            EXPECT_EQ(Time::playerFramesPerStep(), 2);
        }
    }
    EXPECT_TRUE(sawShot);
    EXPECT_TRUE(sawRestore);
    ASSERT_TRUE(BattleResultShowing());
    Step();
    EXPECT_EQ(Time::playerFramesPerStep(), 1);
    EXPECT_EQ(Time::playerTimeScale(), 1.0f);
    ASSERT_NE(TimeControls::Instance(), nullptr);
    EXPECT_FALSE(TimeControls::Instance()->SetSpeed(4)) << "no speed controls once the result shows";
}

}  // namespace
}  // namespace level_test
