// Fast forward repeats whole frames, so a seeded battle ends the same at 4x as
// at 1x: same winner, same survivors with the same health, same gems. Checked
// over many seeds, each battle driven through the script driver.
#include <set>
#include <sstream>

#include "app/script_driver.h"
#include "engine/host/frontend.h"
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
