// A level played end to end through the script driver, the way bug reports
// and batch runs drive the game.
#include <algorithm>
#include <sstream>

#include "app/script_driver.h"
#include "engine/host/frontend.h"
#include "level_fixture.h"

namespace level_test {
namespace {

// Plays through the real script commands instead of a hand-built scene. The frontend and driver
// last only as long as Run, so tests read the outcome from the dumps, the save file and the
// singletons.
class DriverLevelTest : public LevelTest {
protected:
    // Runs the script; returns the answers by their "dump" name (the last of each).
    std::map<std::string, Json> Run(const std::string& script, int* status = nullptr) {
        HeadlessFrontend frontend;
        frontend.Init(Launch(), nullptr);
        std::ostringstream out;
        armybattle::ScriptDriver driver(frontend, out);
        std::istringstream in(script);
        int rc = driver.Run(in);
        if (status) *status = rc;
        std::map<std::string, Json> answers;
        std::istringstream lines(out.str());
        std::string line;
        // Every output line must be JSON of its own. A bad line or an error answer fails the test
        // but does not stop the loop, so all of them are reported.
        while (std::getline(lines, line)) {
            Json j;
            EXPECT_TRUE(ParseJson(line, j)) << line;
            if (j.is_object() && j.contains("error")) ADD_FAILURE() << line;
            if (j.is_object() && j.contains("dump")) answers[j["dump"].get<std::string>()] = j;
        }
        return answers;
    }
    // Builds one touch-world line for each of the first `n` front slots, each ending in a newline
    // so that other commands can follow directly.
    static std::string Touches(int n) {
        std::string s;
        for (int k = 0; k < n; ++k) {
            Vector3 p = FrontSlot(k);
            s += "touch-world " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                 std::to_string(p.z) + "\n";
        }
        return s;
    }
};

TEST_F(DriverLevelTest, WonLevelThroughTheScript) {
    int status = -1;
    // The session is dumped before the touches to check the picked unit. The other dumps wait
    // until 6 seconds after the battle, when the result screen is up.
    auto a =
        Run("load GamePlay\n"
            "step 2\n"
            "click Ranged\n"
            "click Unit0\n"
            "dump session\n" +
                Touches(4) +
                "click StartButton\n"
                "battle-wait 120\n"
                "wait 6\n"
                "dump save\n"
                "dump level\n"
                "dump battle\n",
            &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(a["session"].value("Prefab_to_Instantiate", ""), "Army/0/0");  // the Archer
    // Four touches place as many archers as level 1's cash and cap allow.
    const LevelContent level = LoadLevelContent(1);
    // The smallest limit wins, and the division rounds down: cash for two and a half archers buys
    // two.
    const int archers = std::min(
        {4, level.unitCap, level.cash / GameMeta::GetCharacterMeta(0, 0)->CharacterAttributes->CoinsPrice});
    EXPECT_EQ(a["battle"].value("TeamATotal", 0), archers);
    EXPECT_EQ(a["battle"].value("TeamBCount", -1), 0);
    // A win at level 1 pays 100 gems and raises the saved level from 1 to 2, both in memory and in
    // the file.
    EXPECT_EQ(a["save"].value("Gems", -1), 100);
    EXPECT_EQ(a["save"].value("Level", -1), 2);
    EXPECT_EQ(SavedFile().value("Level", -1), 2);
    EXPECT_EQ(SavedFile().value("Gems", -1), 100);
    EXPECT_TRUE(a["level"].value("LevelComplete", false));
    EXPECT_EQ(a["level"].value("RewardText_win", ""), "+100");
    NPCManager* m = NPCManager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->BattleCompleted->activeSelf());
    EXPECT_EQ(m->CompleteGameTotalTeamB->text, std::to_string(level.teamB.size()));
    // Counts the units team A has killed, not its losses, so after a win it equals the full size
    // of team B.
    EXPECT_EQ(m->CompleteGameKilledTeamA->text, std::to_string(level.teamB.size()));
}

TEST_F(DriverLevelTest, LostLevelThroughTheScript) {
    int status = -1;
    // A single weak unit is sent in so that the player's side is wiped out, and battle-start is
    // used in place of the button click.
    auto a =
        Run("load GamePlay\n"
            "step 2\n"
            "click Melee\n"
            "pick 6\n" +  // a peasant, as its button would pick it
                Touches(1) +
                "battle-start\n"
                "battle-wait 120\n"
                "wait 6\n"
                "dump save\n"
                "dump level\n"
                "dump session\n",
            &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(a["session"].value("GameStatus", ""), "Loose");
    // Half of the win's 100 gems; the saved level stays at 1.
    EXPECT_EQ(a["save"].value("Gems", -1), 50);
    EXPECT_EQ(a["save"].value("Level", -1), 1);
    EXPECT_EQ(SavedFile().value("Gems", -1), 50);
    EXPECT_TRUE(a["level"].value("LevelFailed", false));
    EXPECT_EQ(a["level"].value("RewardText_fail", ""), "+50");
    EXPECT_EQ(a["level"].value("GameOverText", ""), "你的军队全军覆没！");
    NPCManager* m = NPCManager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->BattleLoose->activeSelf());
    // One unit was placed, so the total and the dead are both 1.
    EXPECT_EQ(m->FailGameTotalTeamA->text, "1");
    EXPECT_EQ(m->FailGameDeadTeamA->text, "1");
}

TEST_F(DriverLevelTest, PickRefusesBadArguments) {
    HeadlessFrontend frontend;
    frontend.Init(Launch(), nullptr);
    std::ostringstream out;
    armybattle::ScriptDriver driver(frontend, out);
    // The argument is missing, not a number, out of range, and followed by a second one that is
    // not a number. The driver goes on after each failure, so all four are counted, while Run
    // returns 1 and not the count. The fixture's Run is not used because it treats error answers
    // as test failures.
    std::istringstream in("pick\npick x\npick 99\npick 7 nine\n");
    EXPECT_EQ(driver.Run(in), 1);
    EXPECT_EQ(driver.failures(), 4);
    EXPECT_EQ(GameManager::Instance().Prefab_to_Instantiate, nullptr);
}

}  // namespace
}  // namespace level_test
