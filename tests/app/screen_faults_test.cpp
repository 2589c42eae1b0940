// What a player meets in a window, driven through the real executable: the
// sandbox battle's controls, panels that close with the back key, a pause menu
// that keeps taps off the grid, one quit question, and a pausing ad that
// gives back the time scale the game wants when it closes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "engine/core/json.h"
#include "engine/render/host_overlay.h"
#include "tests/app/run_binary.h"
#include "tests/app/script_dumps.h"

using namespace apptest;
using engine::Json;

namespace {

class ScreenFaultsTest : public ::testing::Test {
protected:
    TempDir tmp;
    void SetUp() override { ASSERT_TRUE(fs::exists(BinaryPath())) << BinaryPath(); }

    std::vector<Json> Run(const std::string& script, std::vector<std::string> extra = {}) {
        fs::path file = tmp.path() / "script.txt";
        std::ofstream(file) << script;
        std::vector<std::string> args = {"--headless", "--data-dir", (tmp.path() / "data").string(),
                                         "--script", file.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        RunResult r = RunBinary(args, tmp);
        std::vector<Json> out;
        for (const std::string& line : Lines(r.out)) {
            Json j;
            EXPECT_TRUE(engine::ParseJson(line, j)) << line;
            EXPECT_FALSE(j.contains("error")) << j;
            out.push_back(j);
        }
        return out;
    }
    // By name, or by path when the name is not unique.
    static const Json* Element(const Json& ui, const std::string& nameOrPath) {
        for (const Json& e : ui["elements"])
            if (e.value("name", "") == nameOrPath || e.value("path", "") == nameOrPath) return &e;
        return nullptr;
    }
    // A UI rect [x, y, w, h] (pixels from the bottom left) as four edges.
    struct Box {
        double x0, y0, x1, y1;
    };
    static Box BoxOf(const Json& r) {
        double x = r[0].get<double>(), y = r[1].get<double>();
        return {x, y, x + r[2].get<double>(), y + r[3].get<double>()};
    }
    static bool Overlap(const Box& a, const Box& b) {
        return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    }
    static bool Active(const Json& ui, const std::string& name) {
        const Json* e = Element(ui, name);
        if (!e) ADD_FAILURE() << "no UI element " << name;
        return e && e->value("active", false);
    }
};

const char* kSandboxStart = R"(load MainMenu
step 2
click TongYiBtn
click SandboxBtn
step 30
click Ranged
click Unit0
touch-world 24 0 0
touch-world -24 0 0
battle-start
step 30
)";

TEST_F(ScreenFaultsTest, ASandboxBattleHasItsSpeedBarKeysAndPauseMenu) {
    std::string script = std::string(kSandboxStart) +
                         "dump ui\nkey 4\nstep 2\ndump time\nkey space\nstep 2\ndump time\n"
                         "key space\nkey 1\nstep 2\ndump time\nkey escape\nstep 2\ndump ui\ndump time\n";
    std::vector<Json> a = Run(script);
    std::vector<Json> ui = Dumps(a, "ui"), time = Dumps(a, "time");
    ASSERT_EQ(ui.size(), 2u);
    ASSERT_EQ(time.size(), 4u);
    // The sandbox's own buttons stay, and the battle's controls are there too.
    EXPECT_TRUE(Active(ui[0], "Sandbox"));
    EXPECT_TRUE(Active(ui[0], "SpeedBar"));
    EXPECT_TRUE(Active(ui[0], "PauseButton"));
    EXPECT_EQ(time[0]["playerFramesPerStep"], 4);
    EXPECT_EQ(time[1]["playerTimeScale"], 0.0);
    EXPECT_EQ(time[2]["playerTimeScale"], 0.25);
    // Escape opens the pause menu, which stops the game.
    EXPECT_TRUE(Active(ui[1], "PauseMenu"));
    EXPECT_EQ(time[3]["timeScale"], 0.0);
}

TEST_F(ScreenFaultsTest, TheBackKeyClosesHelpAndConsentPanelsAndOnlyThenAsksToQuit) {
    std::vector<Json> a = Run(R"(load MainMenu
step 2
click TongYiBtn
click HelpBtn
step 2
dump ui
key escape
step 2
dump ui
dump host
click PrivacyBtn
step 2
dump ui
key escape
step 2
dump ui
dump host
click AgeBtn
step 2
key backspace
step 2
dump ui
dump host
key escape
step 2
dump host
)");
    std::vector<Json> ui = Dumps(a, "ui"), host = Dumps(a, "host");
    ASSERT_EQ(ui.size(), 5u);
    ASSERT_EQ(host.size(), 4u);
    EXPECT_TRUE(Active(ui[0], "HelpScreen"));
    EXPECT_FALSE(Active(ui[1], "HelpScreen"));
    EXPECT_FALSE(host[0]["quitQuestion"]);
    EXPECT_TRUE(Active(ui[2], "PrivacyPolicy"));
    EXPECT_FALSE(Active(ui[3], "PrivacyPolicy"));
    EXPECT_FALSE(host[1]["quitQuestion"]) << "a press that closed the policy is no wish to leave";
    EXPECT_FALSE(Active(ui[4], "AgeAppropriateTips"));
    EXPECT_FALSE(host[2]["quitQuestion"]);
    // With nothing open the host asks.
    EXPECT_TRUE(host[3]["quitQuestion"]);
}

TEST_F(ScreenFaultsTest, TheExitButtonAsksTheSameQuestionAsTheBackKey) {
    std::vector<Json> a = Run(R"(load MainMenu
step 2
click TongYiBtn
click ExitBtn
step 2
dump ui
dump host
quit-answer no
dump host
)");
    std::vector<Json> ui = Dumps(a, "ui"), host = Dumps(a, "host");
    ASSERT_EQ(ui.size(), 1u);
    ASSERT_EQ(host.size(), 2u);
    EXPECT_TRUE(host[0]["quitQuestion"]);
    EXPECT_FALSE(Active(ui[0], "ExitDialogue")) << "a second, different quit dialog";
    EXPECT_FALSE(host[1]["quitQuestion"]);
}

TEST_F(ScreenFaultsTest, ThePauseMenuInPlacementKeepsTapsOffTheGridAndItsButtons) {
    std::vector<Json> a = Run(R"(load GamePlay
step 2
click Ranged
click Unit0
key escape
step 2
touch-world 24 0 0
step 2
dump battle
dump ui
key escape
step 2
touch-world 24 0 0
step 2
dump battle
)");
    std::vector<Json> battle = Dumps(a, "battle"), ui = Dumps(a, "ui");
    ASSERT_EQ(battle.size(), 2u);
    ASSERT_EQ(ui.size(), 1u);
    EXPECT_TRUE(Active(ui[0], "PauseMenu"));
    EXPECT_EQ(battle[0]["TeamACount"], 0) << "a tap placed a unit behind the pause menu";
    EXPECT_EQ(battle[1]["TeamACount"], 1) << "the grid takes taps again once the menu is closed";
    // The backdrop covers the whole screen, so every button under it is shielded.
    const Json* menu = Element(ui[0], "PauseMenu");
    const Json* canvas = Element(ui[0], "Canvas");
    ASSERT_TRUE(menu && canvas);
    EXPECT_EQ((*menu)["rect"], (*canvas)["rect"]);
}

// The pause menu's "ins" ad holds the game at 0; the player resumes while it
// shows; its close then gives back the running game, not the 0 it found.
TEST_F(ScreenFaultsTest, APausingAdClosedAfterResumeLeavesTheGameRunning) {
    struct Case {
        const char* name;
        const char* between;  // what the player does while the ad shows
        double afterClose;
        bool menuOpen;
    } cases[] = {
        {"resumed under the ad", "click ResumeButton\nstep 2\n", 1.0, false},
        {"menu still open", "step 2\n", 0.0, true},
        {"closed with the back key", "key escape\nstep 2\n", 1.0, false},
    };
    for (const Case& c : cases) {
        fs::remove_all(tmp.path() / "data");
        std::string script = std::string("load GamePlay\nstep 2\nkey escape\nstep 2\ndump time\n") +
                             c.between +
                             "dump time\nhost onAdClose {\"type\":\"120\",\"param\":\"4\",\"msg\":\"\"}\n"
                             "step 2\ndump time\ndump ui\n";
        std::vector<Json> a = Run(script, {"--channel", "OPPO"});
        std::vector<Json> time = Dumps(a, "time"), ui = Dumps(a, "ui");
        ASSERT_EQ(time.size(), 3u) << c.name;
        ASSERT_EQ(ui.size(), 1u) << c.name;
        EXPECT_EQ(time[0]["timeScale"], 0.0) << c.name;
        // Under the ad the game stays still whatever the player pressed.
        EXPECT_EQ(time[1]["timeScale"], 0.0) << c.name;
        EXPECT_EQ(time[1]["time"], time[0]["time"]) << c.name << ": game time passed under the ad";
        EXPECT_EQ(time[2]["timeScale"], c.afterClose) << c.name;
        EXPECT_EQ(Active(ui[0], "PauseMenu"), c.menuOpen) << c.name;
    }
}

TEST_F(ScreenFaultsTest, ALockedLevelAnswersATapWithWhatOpensIt) {
    // Level 2 is locked on a new save; its button's centre is tapped.
    std::vector<Json> first = Run("load LevelSelection\nstep 2\ndump ui\n");
    std::vector<Json> ui0 = Dumps(first, "ui");
    ASSERT_EQ(ui0.size(), 1u);
    const Json* two = Element(ui0[0], "2");
    ASSERT_TRUE(two);
    ASSERT_FALSE((*two)["interactable"]);
    const Json& r = (*two)["rect"];
    std::string at = std::to_string(r[0].get<double>() + r[2].get<double>() / 2) + " " +
                     std::to_string(r[1].get<double>() + r[3].get<double>() / 2);
    std::vector<Json> a = Run("load LevelSelection\nstep 2\ntap " + at + "\nstep 2\ndump ui\ndump scene\n");
    std::vector<Json> ui = Dumps(a, "ui"), scene = Dumps(a, "scene");
    ASSERT_EQ(ui.size(), 1u);
    ASSERT_EQ(scene.size(), 1u);
    EXPECT_TRUE(Active(ui[0], "LockedHint"));
    EXPECT_EQ(Element(ui[0], "LockedHint")->value("text", ""), "通过第 1 关后解锁");
    EXPECT_EQ(scene[0]["name"], "LevelSelection") << "a locked level opened";
    // Each locked button carries a lock; the open first level none.
    EXPECT_TRUE(Element(ui[0], "Canvas/LevelsPanel/2/Lock"));
    EXPECT_FALSE(Element(ui[0], "Canvas/LevelsPanel/1/Lock"));
}

TEST_F(ScreenFaultsTest, ThePlacementViewOpensCloseToWhereTheGlideEnds) {
    std::vector<Json> a = Run("load GamePlay\ndump camera\nwait 5\ndump camera\n");
    std::vector<Json> cam = Dumps(a, "camera");
    ASSERT_EQ(cam.size(), 2u);
    double d = 0;
    for (int i = 0; i < 3; ++i) {
        double k = cam[0]["position"][i].get<double>() - cam[1]["position"][i].get<double>();
        d += k * k;
    }
    // A settle of a few metres, not a swoop across the field.
    EXPECT_LT(std::sqrt(d), 5.0);
}

TEST_F(ScreenFaultsTest, TheDemoBattleHasAStartButtonAndLabelledResults) {
    std::vector<Json> a =
        Run("load BattleTest\nbattle-spawn 2\nclick StartButton\ndump session\n"
            "battle-wait 600\ndump ui\n");
    std::vector<Json> session = Dumps(a, "session"), ui = Dumps(a, "ui");
    ASSERT_EQ(session.size(), 1u);
    ASSERT_EQ(ui.size(), 1u);
    EXPECT_TRUE(session[0]["BattleStarted"]);
    bool won = Active(ui[0], "BattleCompleted");
    const std::string panel = won ? "Canvas/BattleCompleted/" : "Canvas/BattleLoose/";
    ASSERT_TRUE(won || Active(ui[0], "BattleLoose"));
    for (const char* caption : {"TeamA", "TeamB", "Row0", "Row1", "Row2"}) {
        const Json* e = Element(ui[0], panel + caption);
        ASSERT_TRUE(e) << caption;
        EXPECT_FALSE(e->value("text", "").empty()) << caption;
    }
    EXPECT_EQ(Element(ui[0], panel + "Row1")->value("text", ""), "击杀");
}

// An upgrade is paid at the tap (no confirmation may stand between), so the
// screen marks the moment: a notice with what was paid, gone again soon.
TEST_F(ScreenFaultsTest, AnUpgradeShowsABoughtNoticeThatGoesAgain) {
    const std::string open =
        "load MainMenu\nstep 2\nclick TongYiBtn\nclick FreeGemsBtn\nstep 30\nclick UpgradeBtn\nstep 3\n";
    std::vector<Json> first = Run(open + "dump ui\n", {"--ad-host", "complete"});
    std::vector<Json> ui0 = Dumps(first, "ui");
    ASSERT_EQ(ui0.size(), 1u);
    const Json* buy = Element(ui0[0], "Canvas/Upgrade/Rows/UpgradeRow/UpgradeBtn");
    ASSERT_TRUE(buy);
    EXPECT_FALSE(Active(ui0[0], "SpendNotice"));
    const Json& r = (*buy)["rect"];
    std::string at = std::to_string(r[0].get<double>() + r[2].get<double>() / 2) + " " +
                     std::to_string(r[1].get<double>() + r[3].get<double>() / 2);
    fs::remove_all(tmp.path() / "data");
    std::vector<Json> a =
        Run(open + "dump save\ntap " + at + "\nstep 2\ndump save\ndump ui\nwait 3\ndump ui\n",
            {"--ad-host", "complete"});
    std::vector<Json> save = Dumps(a, "save"), ui = Dumps(a, "ui");
    ASSERT_EQ(save.size(), 2u);
    ASSERT_EQ(ui.size(), 2u);
    const int paid = save[0]["Gems"].get<int>() - save[1]["Gems"].get<int>();
    ASSERT_GT(paid, 0) << "the tap bought nothing";
    EXPECT_TRUE(Active(ui[0], "SpendNotice"));
    EXPECT_EQ(Element(ui[0], "Canvas/Upgrade/SpendNotice/Text")->value("text", ""),
              "升级成功  -" + std::to_string(paid));
    EXPECT_FALSE(Active(ui[1], "SpendNotice"));
}

// Nothing a player needs sits under the banner stand-in along the bottom
// edge, at any window shape.
TEST_F(ScreenFaultsTest, TheBannerCoversNoTextOrButton) {
    struct Screen {
        const char* script;
        std::vector<std::string> elements;  // names or paths
    } screens[] = {
        {"load SplashScreen\nstep 2\n", {"Notice", "Loading"}},
        {"load MainMenu\nstep 2\nclick TongYiBtn\n", {"PrivacyBtn", "AgeBtn"}},
        {"load MainMenu\nstep 2\nclick TongYiBtn\nclick UpgradeBtn\nstep 2\n",
         {"Canvas/Upgrade/Rows/UpgradeRow/UpgradeBtn"}},
        // The consent panels, sized by their channel config, fit above it.
        {"load MainMenu\nstep 2\nclick TongYiBtn\nclick PrivacyBtn\nstep 2\n",
         {"QORTools/PrivacyPolicy/Panel", "QORTools/PrivacyPolicy/Panel/Close"}},
        {"load MainMenu\nstep 2\nclick TongYiBtn\nclick AgeBtn\nstep 2\n",
         {"QORTools/AgeAppropriateTips/Panel", "QORTools/AgeAppropriateTips/Panel/Close"}},
    };
    for (const char* size : {"800x600", "1280x720", "1920x1080", "2560x1080"}) {
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(size, "%dx%d", &w, &h), 2);
        engine::Rect banner = engine::LayoutHostOverlay(w, h).banner;
        for (const Screen& sc : screens) {
            fs::remove_all(tmp.path() / "data");
            std::vector<Json> ui = Dumps(Run(std::string(sc.script) + "dump ui\n", {"--window", size}), "ui");
            ASSERT_EQ(ui.size(), 1u) << size;
            for (const std::string& name : sc.elements) {
                int found = 0;
                for (const Json& e : ui[0]["elements"]) {
                    if (e.value("name", "") != name && e.value("path", "") != name) continue;
                    ++found;
                    const Json& r = e["rect"];
                    float x = r[0].get<float>(), y = r[1].get<float>(), rw = r[2].get<float>();
                    bool across = x < banner.x + banner.width && x + rw > banner.x;
                    EXPECT_FALSE(across && y < banner.y + banner.height)
                        << name << " at " << size << " is under the banner: " << r;
                    // And not cut off by the screen's edges.
                    EXPECT_TRUE(x >= -0.5f && x + rw <= w + 0.5f && y + r[3].get<float>() <= h + 0.5f)
                        << name << " at " << size << " is cut off: " << r;
                }
                EXPECT_GT(found, 0) << name;
            }
        }
    }
}

// The stats panel and the locked notice sit beside the picker: on screen,
// clear of the tapped button and of the grid the player places on, at every
// window shape and for every button of a class row.
TEST_F(ScreenFaultsTest, TheStatsPanelCoversNeitherTheGridNorTheTappedButton) {
    for (const char* size : {"800x600", "1280x720", "2560x1080"}) {
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(size, "%dx%d", &w, &h), 2);
        fs::remove_all(tmp.path() / "data");
        // The six ranged units, then a locked epic unit (its notice).
        std::string script = "load GamePlay\nwait 3\ndump camera\nclick Ranged\n";
        for (int i = 0; i < 6; ++i) script += "click Unit" + std::to_string(i) + "\nstep 2\ndump ui\n";
        script += "click Epic\nclick Unit29\nstep 2\ndump ui\n";
        std::vector<Json> a = Run(script, {"--window", size});
        std::vector<Json> cam = Dumps(a, "camera"), ui = Dumps(a, "ui");
        ASSERT_EQ(cam.size(), 1u) << size;
        ASSERT_EQ(ui.size(), 7u) << size;
        ASSERT_TRUE(cam[0].contains("gridA")) << size;
        const Box grid = BoxOf(cam[0]["gridA"]);
        for (size_t k = 0; k < ui.size(); ++k) {
            const bool epic = k == 6;
            const std::string panel = epic ? "Locked" : "StatsPanel";
            const std::string unit = epic ? "Unit29" : "Unit" + std::to_string(k);
            ASSERT_TRUE(Active(ui[k], panel)) << size << " " << unit;
            const Json* p = Element(ui[k], panel);
            const Json* b = Element(ui[k], unit);
            ASSERT_TRUE(p && b) << unit;
            const Box pb = BoxOf((*p)["rect"]), bb = BoxOf((*b)["rect"]);
            const std::string where = std::string(size) + " after " + unit + ": " + (*p)["rect"].dump();
            EXPECT_FALSE(Overlap(pb, grid)) << where << " covers the grid " << cam[0]["gridA"];
            EXPECT_FALSE(Overlap(pb, bb)) << where << " covers its button";
            EXPECT_TRUE(pb.x0 >= 0 && pb.y0 >= 0 && pb.x1 <= w && pb.y1 <= h) << where << " is off screen";
            // Beside the button it belongs to: under it, starting at its left edge.
            EXPECT_LT(pb.y1, bb.y0) << where;
            EXPECT_NEAR(pb.x0, bb.x0, 1.0) << where;
        }
    }
}

// The overview at the battle's start shows both armies around the screen's
// middle, as large as fits, at every shape; and the shape (so the framing)
// changes nothing in the battle itself.
TEST_F(ScreenFaultsTest, TheBattleOverviewFramesBothArmiesAndChangesNoBattle) {
    const std::string start =
        "load GamePlay\nstep 2\nclick Ranged\nclick Unit0\ntouch-world 24 0 0\ntouch-world 20 0 6\n"
        "touch-world 30 0 -6\ntouch-world 18 0 -12\nbattle-start\nwait 3\ndump camera\nwait 15\ndump "
        "battle\n";
    for (int seed : {1, 2, 3}) {
        std::vector<std::string> battles;
        for (const char* size : {"800x600", "1280x720", "2560x1080"}) {
            int w = 0, h = 0;
            ASSERT_EQ(std::sscanf(size, "%dx%d", &w, &h), 2);
            fs::remove_all(tmp.path() / "data");
            std::vector<Json> a = Run(start, {"--window", size, "--seed", std::to_string(seed)});
            std::vector<Json> cam = Dumps(a, "camera"), battle = Dumps(a, "battle");
            ASSERT_EQ(cam.size(), 1u);
            ASSERT_EQ(battle.size(), 1u);
            battles.push_back(battle[0].dump());
            ASSERT_TRUE(cam[0].contains("armies")) << size;
            const Box armies = BoxOf(cam[0]["armies"]);
            const std::string where = std::string(size) + ": " + cam[0]["armies"].dump();
            EXPECT_TRUE(armies.x0 > 0 && armies.y0 > 0 && armies.x1 < w && armies.y1 < h) << where;
            // The middle of the armies near the middle of the screen.
            EXPECT_NEAR((armies.x0 + armies.x1) / 2, w / 2.0, w * 0.1) << where;
            EXPECT_NEAR((armies.y0 + armies.y1) / 2, h / 2.0, h * 0.12) << where;
            // Not specks: they spread over half the width at least.
            EXPECT_GT(armies.x1 - armies.x0, w * 0.5) << where;
        }
        EXPECT_EQ(battles[0], battles[1]) << "seed " << seed;
        EXPECT_EQ(battles[0], battles[2]) << "seed " << seed;
    }
}

// The terms must be answered with their buttons: back neither dismisses
// them nor asks to quit.
TEST_F(ScreenFaultsTest, TheBackKeyOverTheFirstRunTermsDoesNothing) {
    std::vector<Json> a =
        Run("load MainMenu\nstep 2\nkey escape\nstep 2\ndump ui\ndump host\n"
            "key backspace\nstep 2\ndump ui\ndump host\ndump scene\n");
    std::vector<Json> ui = Dumps(a, "ui"), host = Dumps(a, "host"), scene = Dumps(a, "scene");
    ASSERT_EQ(ui.size(), 2u);
    ASSERT_EQ(host.size(), 2u);
    ASSERT_EQ(scene.size(), 1u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(Active(ui[i], "TermsDialog")) << i;
        EXPECT_FALSE(host[i]["quitQuestion"]) << i;
    }
    EXPECT_EQ(scene[0]["name"], "MainMenu");
    EXPECT_FALSE(fs::exists(tmp.path() / "data" / "settings.json") &&
                 ReadAll(tmp.path() / "data" / "settings.json").find("tongyi") != std::string::npos)
        << "back stored an agreement";
}

// Levels a mod adds past the first page are reached by turning pages, with
// the arrows or the arrow keys, and each button is the level it shows.
TEST_F(ScreenFaultsTest, TheLevelSelectionPagesThroughEveryPlayableLevel) {
    const fs::path content = ARMYBATTLE_CONTENT_DIR;
    const fs::path mod = tmp.path() / "data" / "mods" / "more" / "Levels";
    auto writeMod = [&] {
        fs::create_directories(mod);
        Json set;
        ASSERT_TRUE(engine::ParseJson(ReadAll(content / "Levels/Levels.json"), set));
        set["PlayableLevels"] = 27;
        std::ofstream(mod / "Levels.json") << set.dump(1);
        for (int n = 21; n <= 27; ++n)
            fs::copy_file(content / "Levels/Level_20.json", mod / ("Level_" + std::to_string(n) + ".json"));
    };
    writeMod();
    std::vector<Json> first =
        Run("load LevelSelection\nstep 2\ndump ui\nclick NextPage\nstep 2\ndump ui\n"
            "key left\nstep 2\ndump ui\nkey right\nstep 2\ndump ui\n");
    std::vector<Json> ui = Dumps(first, "ui");
    ASSERT_EQ(ui.size(), 4u);
    // Page one: levels 1 to 20, a way on, none back.
    EXPECT_TRUE(Active(ui[0], "1"));
    EXPECT_TRUE(Active(ui[0], "20"));
    EXPECT_FALSE(Active(ui[0], "21"));
    EXPECT_TRUE(Active(ui[0], "NextPage"));
    EXPECT_FALSE(Active(ui[0], "PreviousPage"));
    EXPECT_EQ(Element(ui[0], "PageLabel")->value("text", ""), "1 / 2");
    // Page two: 21 to 27 where 1 to 7 were.
    EXPECT_FALSE(Active(ui[1], "1"));
    EXPECT_TRUE(Active(ui[1], "21"));
    EXPECT_TRUE(Active(ui[1], "27"));
    EXPECT_EQ((*Element(ui[1], "21"))["rect"], (*Element(ui[0], "1"))["rect"]);
    EXPECT_TRUE(Active(ui[1], "PreviousPage"));
    EXPECT_FALSE(Active(ui[1], "NextPage"));
    EXPECT_EQ(Element(ui[1], "PageLabel")->value("text", ""), "2 / 2");
    EXPECT_TRUE(Active(ui[2], "1")) << "the left arrow key goes back";
    EXPECT_TRUE(Active(ui[3], "21")) << "the right arrow key turns on";
}

// Whether a convex polygon (screen points in order) and a box overlap: no
// edge direction of either separates them.
bool PolygonMeetsBox(const std::vector<std::pair<double, double>>& poly, double x0, double y0, double x1,
                     double y1) {
    const std::vector<std::pair<double, double>> box = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    auto range = [](const std::vector<std::pair<double, double>>& pts, double nx, double ny) {
        double lo = 1e18, hi = -1e18;
        for (const auto& p : pts) {
            lo = std::min(lo, p.first * nx + p.second * ny);
            hi = std::max(hi, p.first * nx + p.second * ny);
        }
        return std::pair<double, double>{lo, hi};
    };
    for (const std::vector<std::pair<double, double>>* shape : {&poly, &box}) {
        const size_t n = shape->size();
        for (size_t i = 0; i < n; ++i) {
            const auto& a = (*shape)[i];
            const auto& b = (*shape)[(i + 1) % n];
            const double nx = b.second - a.second, ny = a.first - b.first;  // the edge's normal
            const auto p = range(poly, nx, ny), q = range(box, nx, ny);
            if (p.second <= q.first || q.second <= p.first) return false;
        }
    }
    return true;
}

// The placement's own controls lie beside the grid the player taps on, not on
// it: the layout slots and the stats strip, at every window shape (on a 4:3
// screen the grid's near corner reaches the left edge).
TEST_F(ScreenFaultsTest, ThePlacementControlsLeaveTheGridFree) {
    for (const char* size : {"800x600", "1280x720", "2560x1080"}) {
        fs::remove_all(tmp.path() / "data");
        std::vector<Json> a =
            Run("load GamePlay\nwait 3\nclick Ranged\nclick Unit5\nstep 2\ndump camera\ndump ui\n",
                {"--window", size});
        std::vector<Json> cam = Dumps(a, "camera"), ui = Dumps(a, "ui");
        ASSERT_EQ(cam.size(), 1u);
        ASSERT_EQ(ui.size(), 1u);
        std::vector<std::pair<double, double>> grid;
        for (const Json& p : cam[0]["gridACorners"]) grid.push_back({p[0].get<double>(), p[1].get<double>()});
        ASSERT_EQ(grid.size(), 4u) << size;
        int checked = 0;
        for (const Json& e : ui[0]["elements"]) {
            const std::string path = e.value("path", "");
            const bool control =
                path.find("/LayoutPanel/Layout") != std::string::npos && e.value("type", "") == "Button";
            if (!(control || e.value("name", "") == "StatsPanel") || !e.value("active", false)) continue;
            ++checked;
            const Box b = BoxOf(e["rect"]);
            EXPECT_FALSE(PolygonMeetsBox(grid, b.x0, b.y0, b.x1, b.y1))
                << path << " at " << size << " lies on the grid: " << e["rect"] << " grid "
                << cam[0]["gridACorners"];
        }
        EXPECT_EQ(checked, 7) << size;
    }
}

}  // namespace
