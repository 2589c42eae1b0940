// Driver scripts of the desktop controls, run through the real executable:
// the back key in each scene, the flyable camera, the battle speed and the
// bad input they refuse.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/json.h"
#include "tests/app/run_binary.h"
#include "tests/app/script_dumps.h"

using namespace apptest;
using engine::Json;

namespace {

class DesktopScriptTest : public ::testing::Test {
protected:
    TempDir tmp;
    void SetUp() override { ASSERT_TRUE(fs::exists(BinaryPath())) << BinaryPath(); }
    std::vector<Json> Run(const std::string& script, std::vector<std::string> extra = {},
                          int* status = nullptr) {
        std::vector<std::string> args = {"--headless", "--data-dir", (tmp.path() / "data").string(),
                                         "--script", ScriptPath(script).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        RunResult r = RunBinary(args, tmp);
        if (status) *status = r.status;
        std::vector<Json> out;
        for (const std::string& line : Lines(r.out)) {
            Json j;
            EXPECT_TRUE(engine::ParseJson(line, j)) << line;
            out.push_back(j);
        }
        return out;
    }
    static bool Active(const Json& ui, const std::string& name) {
        for (const Json& e : ui["elements"])
            if (e.value("name", "") == name) return e.value("active", false);
        ADD_FAILURE() << "no UI element " << name;
        return false;
    }
    static int Calls(const Json& host, const std::string& method) {
        int n = 0;
        for (const Json& c : host["calls"])
            if (c.value("method", "") == method) ++n;
        return n;
    }
    static double Distance(const Json& a, const Json& b) {
        double d = 0;
        for (int i = 0; i < 3; ++i) {
            double k = a["position"][i].get<double>() - b["position"][i].get<double>();
            d += k * k;
        }
        return std::sqrt(d);
    }
};

TEST_F(DesktopScriptTest, BackClosesPanelsGoesBackAndOnlyTheMainMenuAsksToQuit) {
    int status = -1;
    std::vector<Json> a = Run("back_key.txt", {}, &status);
    EXPECT_EQ(status, 0);
    for (const Json& j : a) EXPECT_FALSE(j.contains("error")) << j;
    std::vector<Json> host = Dumps(a, "host"), ui = Dumps(a, "ui"), scene = Dumps(a, "scene");
    ASSERT_EQ(host.size(), 7u);
    ASSERT_EQ(ui.size(), 4u);
    ASSERT_EQ(scene.size(), 3u);
    // Splash: both back keys reach the host, which asks nothing.
    EXPECT_EQ(Calls(host[0], "onQuitGame"), 2);
    EXPECT_FALSE(host[0]["quitQuestion"]);
    // Main menu: Escape closes the settings, Backspace the help screen.
    EXPECT_TRUE(Active(ui[0], "Settings"));
    EXPECT_FALSE(Active(ui[1], "Settings"));
    EXPECT_TRUE(Active(ui[1], "MainPanel"));
    EXPECT_FALSE(host[1]["quitQuestion"]);
    EXPECT_TRUE(Active(ui[2], "HelpScreen"));
    EXPECT_FALSE(Active(ui[3], "HelpScreen"));
    // With nothing open the host asks, and "no" keeps the game running.
    EXPECT_TRUE(host[2]["quitQuestion"]);
    EXPECT_FALSE(host[3]["quitQuestion"]);
    // Level selection, the store and the battle history go back to the main
    // menu without a question.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scene[static_cast<size_t>(i)]["name"], "MainMenu");
        EXPECT_FALSE(host[4 + static_cast<size_t>(i)]["quitQuestion"]);
    }
}

TEST_F(DesktopScriptTest, BackInBattleOpensAndClosesThePauseMenuWithItsPatchAds) {
    std::vector<Json> a = Run("battle_back_key.txt", {"--channel", "OPPO"});
    for (const Json& j : a) EXPECT_FALSE(j.contains("error")) << j;
    std::vector<Json> host = Dumps(a, "host"), ui = Dumps(a, "ui");
    ASSERT_EQ(host.size(), 2u);
    ASSERT_EQ(ui.size(), 2u);
    EXPECT_TRUE(Active(ui[0], "PauseMenu"));
    EXPECT_FALSE(Active(ui[1], "PauseMenu"));
    // OPPO's "pat" shows a patch ad, its "cpat" closes it.
    EXPECT_EQ(Calls(host[0], "showWaterFallPatchAd"), 1);
    EXPECT_EQ(Calls(host[0], "closeWaterFallPatchAd"), 0);
    EXPECT_EQ(Calls(host[1], "closeWaterFallPatchAd"), 1);
    EXPECT_FALSE(host[1]["quitQuestion"]);
}

TEST_F(DesktopScriptTest, TheBattleCameraFliesTheSameDistanceAtAnyFrameRate) {
    std::vector<double> flown;
    for (const char* fps : {"30", "60", "144"}) {
        fs::remove_all(tmp.path() / "data");
        std::vector<Json> cams = Dumps(Run("camera_flight.txt", {"--fps", fps}), "camera");
        ASSERT_EQ(cams.size(), 3u) << fps;
        // A full forward axis for one second: 20 m/s, less the ease-in.
        double d = Distance(cams[0], cams[1]);
        EXPECT_GT(d, 16.0) << fps;
        EXPECT_LT(d, 20.5) << fps;
        flown.push_back(d);
        // The overview key glides back to the start view.
        EXPECT_LT(Distance(cams[0], cams[2]), 1.0) << fps;
    }
    for (double d : flown) EXPECT_NEAR(d, flown[1], 0.03 * flown[1]);
}

TEST_F(DesktopScriptTest, SpeedControlsComposeWithThePauseMenuAndEndWithTheBattle) {
    std::vector<Json> a = Run("speed_controls.txt");
    // Outside a battle, before it starts and after it ended: refused.
    ASSERT_GE(a.size(), 2u);
    EXPECT_EQ(a[0]["error"], "line 3: speed: no battle is running");
    EXPECT_EQ(a[1]["error"], "line 6: speed: no battle is running");
    std::vector<Json> t = Dumps(a, "time");
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[0]["playerTimeScale"], 0.25);
    EXPECT_EQ(t[0]["timeScale"], 1.0);
    // The pause menu holds the game's scale at 0 and gives the choice back.
    EXPECT_EQ(t[1]["timeScale"], 0.0);
    EXPECT_EQ(t[1]["playerTimeScale"], 0.25);
    EXPECT_EQ(t[2]["timeScale"], 1.0);
    EXPECT_EQ(t[2]["playerTimeScale"], 0.25);
    // The player's pause stops game time; Space resumes, 4 fast-forwards.
    EXPECT_EQ(t[3]["playerTimeScale"], 0.0);
    EXPECT_EQ(t[3]["time"], t[2]["time"]);
    EXPECT_EQ(t[4]["playerFramesPerStep"], 4);
    EXPECT_EQ(t[4]["playerTimeScale"], 1.0);
    // Once the result shows the battle is back at 1x.
    EXPECT_EQ(t[5]["playerFramesPerStep"], 1);
    EXPECT_EQ(t[6]["playerTimeScale"], 1.0);
    int errors = 0;
    for (const Json& j : a) errors += j.contains("error") ? 1 : 0;
    EXPECT_EQ(errors, 4) << "speed 2 twice before the battle, speed 3, speed 1 after it";
}

TEST_F(DesktopScriptTest, APausingAdHoldsTheBattleAndGivesThePlayersSpeedBack) {
    std::vector<Json> t =
        Dumps(Run("speed_with_pausing_ad.txt", {"--channel", "OPPO", "--ad-host", "complete"}), "time");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0]["timeScale"], 0.0);
    EXPECT_EQ(t[0]["playerFramesPerStep"], 2);
    EXPECT_EQ(t[1]["time"], t[0]["time"]) << "no battle time passes under the ad";
    EXPECT_EQ(t[2]["timeScale"], 1.0);
    EXPECT_EQ(t[2]["playerFramesPerStep"], 2);
    EXPECT_GT(t[2]["time"].get<double>(), t[1]["time"].get<double>());
}

TEST_F(DesktopScriptTest, UpgradeRowsShowTheRecordAfterAResetAndATapBuysTheNextLevel) {
    std::vector<Json> a = Run("upgrade_after_reset.txt");
    for (const Json& j : a) EXPECT_FALSE(j.contains("error")) << j;
    std::vector<Json> save = Dumps(a, "save"), ui = Dumps(a, "ui");
    ASSERT_EQ(save.size(), 3u);
    ASSERT_EQ(ui.size(), 2u);
    EXPECT_EQ(save[0]["CharacterIDs"][0]["UpgradeID"], 1);  // bought before the reset
    auto row = [](const Json& dump, const std::string& name) {
        for (const Json& e : dump["elements"])
            if (e.value("path", "").rfind("Canvas/Upgrade/Rows/UpgradeRow/", 0) == 0 &&
                e.value("name", "") == name)
                return e.value("text", "");
        return std::string("<missing>");
    };
    // After the reset the first row is at level 1 again, priced for level 2.
    EXPECT_EQ(save[1]["CharacterIDs"][0]["UpgradeID"], 0);
    EXPECT_EQ(row(ui[0], "LevelCount"), "1/5");
    EXPECT_EQ(row(ui[0], "UpgradeBtn"), "120");
    // One tap buys level 2 for its price, not a level the stale row named.
    EXPECT_EQ(save[2]["CharacterIDs"][0]["UpgradeID"], 1);
    EXPECT_EQ(save[1]["Gems"].get<int>() - save[2]["Gems"].get<int>(), 120);
    EXPECT_EQ(row(ui[1], "LevelCount"), "2/5");
    EXPECT_EQ(row(ui[1], "UpgradeBtn"), "250");
}

TEST_F(DesktopScriptTest, TheLeaderboardIsOnTheMenuAndTestersReachTheAdHarness) {
    std::vector<Json> a = Run("testers.txt", {"--test-ads"});
    for (const Json& j : a) EXPECT_FALSE(j.contains("error")) << j;
    std::vector<Json> ui = Dumps(a, "ui");
    ASSERT_EQ(ui.size(), 1u);
    EXPECT_TRUE(Active(ui[0], "NativeBanner"));
    // Players do not get the harness.
    fs::remove_all(tmp.path() / "data");
    int status = 0;
    std::vector<Json> b = Run("testers.txt", {}, &status);
    EXPECT_EQ(status, 1);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b[0].value("error", ""), "line 7: click: no active object named 'ShowNativeBanner'");
}

TEST_F(DesktopScriptTest, UnknownNamesAndMisplacedCommandsAnswerErrors) {
    int status = 0;
    std::vector<Json> a = Run("bad_desktop_input.txt", {}, &status);
    EXPECT_EQ(status, 1);
    const char* expected[] = {
        "line 2: key: unknown key 'hyperspace'",   "line 3: key: expected a frame count",
        "line 4: axis: unknown axis 'Vertical 9'", "line 5: axis: expected NAME VALUE",
        "line 6: axis: expected NAME VALUE",       "line 7: quit-answer: no quit question is open",
        "line 8: quit-answer: expected yes or no", "line 9: speed: no battle is running"};
    ASSERT_EQ(a.size(), std::size(expected) + 1);
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(a[i].value("error", "").rfind(expected[i], 0), 0u) << a[i];
    EXPECT_EQ(a.back()["dump"], "time");  // the run went on
}

}  // namespace
