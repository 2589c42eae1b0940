// The script driver in process, against a counting frontend.
#include <gtest/gtest.h>

#include <sstream>

#include "app/script_driver.h"
#include "app/setup.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/host/frontend.h"
#include "engine/host/host.h"
#include "engine/host/launch_options.h"
#include "engine/host/script_hooks.h"
#include "tests/support/demo/demo_scene.h"

using namespace engine;
using armybattle::ScriptDriver;

namespace {

// A frontend without a window: it renders nothing, counts the frames it is asked to draw, and can
// be told to report a closed window or a failed screenshot.
class CountingFrontend : public Frontend {
public:
    int pumps = 0, renders = 0;
    int closeAfter = -1;  // PumpEvents fails from this pump on (window closed)
    bool Init(const LaunchOptions&, std::string*) override { return true; }
    // Pumps are counted only once closeAfter is set, because the first test short-circuits. With
    // closeAfter = 3, pumps 0, 1 and 2 succeed and the fourth call fails, however many frames ran
    // before it was set.
    bool PumpEvents() override { return closeAfter < 0 || pumps++ < closeAfter; }
    void Render() override { ++renders; }
    bool Screenshot(const std::string& path, std::string* error) override {
        // Any path containing "fail" stands for a write error, so a script picks the failure by
        // file name, as "screenshot /fail.png" does.
        if (path.find("fail") != std::string::npos) {
            *error = "disk full";
            return false;
        }
        return true;
    }
    // A fixed frame length makes waits countable: one second is 60 frames, half a second 30.
    float FrameTime() override { return 1.0f / 60.0f; }
};

// Records the input it sees in each frame.
struct InputProbe : Behaviour {
    // One entry per frame that had input, written as "frame: states@x,y"; frames without input
    // leave none, so an exact comparison also proves that no extra input arrived.
    std::vector<std::string> seen;
    void Update() override {
        std::string s;
        if (Input::GetMouseButtonDown(0)) s += "down ";
        if (Input::GetMouseButton(0)) s += "held ";
        if (Input::GetMouseButtonUp(0)) s += "up ";
        if (Input::GetKeyDown(KeyCode::Escape)) s += "escape ";
        if (!s.empty()) {
            Vector3 p = Input::mousePosition();
            seen.push_back(std::to_string(Time::frameCount()) + ": " + s + "@" + std::to_string(int(p.x)) +
                           "," + std::to_string(int(p.y)));
        }
    }
};

// Records each message as "method|argument" and reports it handled; a message without an argument
// ends in a bare "|".
struct Inbox : Behaviour {
    std::vector<std::string> got;
    bool OnMessage(const std::string& method, const std::string& arg) override {
        got.push_back(method + "|" + arg);
        return true;
    }
};

// Runs scripts against the process-wide engine with a counting frontend and reads the answers back
// as JSON. Frontend, output and engine state last for the whole test, while each RunScript call
// gets its own driver.
class DriverTest : public ::testing::Test {
protected:
    CountingFrontend frontend;
    std::ostringstream out;

    static void SetUpTestSuite() {
        Debug::SetEcho(false);
        armybattle::InstallEngine();
        armybattle::RegisterDemo();
    }
    // Engine and launch options are global, so both go back to their defaults here; the tests
    // compare absolute frame numbers and need the count to start at zero.
    void SetUp() override {
        Engine::Get().Reset();
        Launch() = LaunchOptions{};
    }
    void TearDown() override { Engine::Get().Reset(); }

    // The driver is destroyed on return, but the frame count and the output carry over to a second
    // call in the same test.
    int RunScript(const std::string& text) {
        ScriptDriver driver(frontend, out);
        std::istringstream in(text);
        return driver.Run(in);
    }
    // Parses everything written so far, one JSON value per line, so a test that wants only later
    // answers must empty the stream with out.str("") first. A line that isn't JSON fails the test.
    std::vector<Json> Answers() const {
        std::vector<Json> a;
        std::istringstream in(out.str());
        std::string line;
        while (std::getline(in, line)) {
            Json j;
            EXPECT_TRUE(ParseJson(line, j)) << line;
            a.push_back(j);
        }
        return a;
    }
};

TEST_F(DriverTest, BadLinesAnswerErrorsNamingTheLine) {
    struct Case {
        std::string line;
        std::string error;  // expected start of the text after "line 1: "
    };
    // No scene is loaded here, which is why the battle, session and save entries are known to the
    // driver yet refused as not available. The number cases cover signs, fractions, values too
    // large for a 32-bit int, and "nan" and "inf", which C number parsing would accept.
    const std::vector<Case> cases = {
        {"fly away", "unknown command 'fly'"},
        {"step", "step: expected a frame count"},
        {"step -1", "step: expected a frame count"},
        {"step 1.5", "step: expected a frame count"},
        {"step 99999999999", "step: expected a frame count"},
        {"step 1 2", "step: expected a frame count"},
        {"wait soon", "wait: expected seconds"},
        {"wait -2", "wait: expected seconds"},
        {"wait nan", "wait: expected seconds"},
        {"tap 10", "tap: expected X Y"},
        {"tap ten 20", "tap: expected screen coordinates"},
        {"press 1 inf", "press: expected screen coordinates"},
        {"release now", "release: expected no arguments"},
        {"touch-world 1 2", "touch-world: expected X Y Z"},
        {"touch-world 0 0 0", "touch-world: no main camera"},
        {"click", "click: expected the name"},
        {"click NoSuchButton", "click: no active object named 'NoSuchButton'"},
        {"key", "key: expected a key name"},
        {"key hyperspace", "key: unknown key 'hyperspace'"},
        {"axis Horizontal", "axis: expected NAME VALUE"},
        {"axis Horizontal lots", "axis: expected a number"},
        {"host", "host: expected a notice name"},
        {"host on$Ad {}", "host: expected a notice name"},
        {"dump", "dump: expected what to dump"},
        {"dump everything", "dump: unknown subject 'everything'"},
        {"dump battle", "dump battle: not available in this scene"},
        {"dump session", "dump session: not available in this scene"},
        {"dump save", "dump save: not available in this scene"},
        {"battle-start", "battle-start: not available in this scene"},
        {"battle-wait 10", "battle-wait: not available in this scene"},
        {"load NoSuchScene", "load: unknown scene 'NoSuchScene'"},
        {"screenshot", "screenshot: expected a file name"},
        {"screenshot /fail.png", "screenshot: disk full"},
        {"demo-setting Video", "demo-setting: expected KEY VALUE"},
        {"demo-setting Video one", "demo-setting: expected a whole number"},
    };
    // Each case gets an emptied stream and a new driver, so one failure and one answer can be
    // expected exactly, whatever the earlier cases did.
    for (const Case& c : cases) {
        out.str("");
        ScriptDriver driver(frontend, out);
        EXPECT_FALSE(driver.RunLine(c.line, 1)) << c.line;
        EXPECT_EQ(driver.failures(), 1) << c.line;
        std::vector<Json> a = Answers();
        ASSERT_EQ(a.size(), 1u) << c.line;
        std::string text = a[0].value("error", "");
        // rfind with position 0 matches only at the start, so the message may go on after the
        // expected text.
        EXPECT_EQ(text.rfind("line 1: " + c.error, 0), 0u) << c.line << " -> " << text;
    }
}

TEST_F(DriverTest, AFailedLineDoesNotStopTheRunAndSetsTheStatus) {
    // The blank line and the comment give neither an answer nor a failure: only the bad line and
    // the dump answer. The bad line costs no frame, so the count is 2 + 3 = 5.
    int status = RunScript("step 2\nnonsense\n\n# comment\nstep 3\ndump time\n");
    EXPECT_EQ(status, 1);
    std::vector<Json> a = Answers();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0]["error"], "line 2: unknown command 'nonsense'");
    EXPECT_EQ(a[1]["frame"], 5);
    EXPECT_EQ(frontend.renders, 5);  // every frame goes through the frontend
}

TEST_F(DriverTest, ACleanScriptSucceedsAndActionsAreSilent) {
    EXPECT_EQ(
        RunScript("load Demo\nstep 3\nwait 0.5\ntap 1 2\npress 3 4\nrelease\nkey back\naxis Horizontal 1\n"),
        0);
    EXPECT_EQ(out.str(), "");
}

TEST_F(DriverTest, WaitRunsRealTimeAlsoWhilePaused) {
    // With the scale at 0 game time stands still, so a wait measured in game time would never end.
    // It runs 60 frames of 1/60 s while the game's clock stays at 0.
    Time::timeScale() = 0;
    EXPECT_EQ(RunScript("wait 1\ndump time\n"), 0);
    std::vector<Json> a = Answers();
    EXPECT_EQ(a[0]["frame"], 60);
    EXPECT_EQ(a[0]["time"], 0.0);
}

TEST_F(DriverTest, TapPressReleaseAndKeysReachTheGameInTheirFrames) {
    InputProbe* probe = CreateGameObject("Probe")->AddComponent<InputProbe>();
    // Tap, press, release and key each run a frame of their own. Step takes frame 1, the tap goes
    // down and up within frame 2, the press starts in 3 and is still held through the step in 4,
    // the release lands in 5 and Escape in 6. The pointer stays at its last position, so the key
    // is recorded at 200,60.
    EXPECT_EQ(RunScript("step 1\ntap 100 50\npress 200 60\nstep 1\nrelease\nkey escape\n"), 0);
    EXPECT_EQ(probe->seen,
              (std::vector<std::string>{"2: down held up @100,50", "3: down held @200,60", "4: held @200,60",
                                        "5: up @200,60", "6: escape @200,60"}));
}

TEST_F(DriverTest, AxisValuesStay) {
    // The axis is set once and still reads -0.25 after two more frames: it is a held value, unlike
    // a key, which shows in one frame only.
    EXPECT_EQ(RunScript("axis Horizontal -0.25\nstep 2\n"), 0);
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), -0.25f);
}

TEST_F(DriverTest, TouchWorldPressesForOneFrameAtTheProjectedPoint) {
    // Stands in for a camera by mapping x and z to pixels at ten per unit, so the world point (3,
    // 0, 4) lands on screen at (30, 40).
    ScriptHooks::SetWorldToScreen([](Vector3 w, Vector2& s) {
        s = {w.x * 10, w.z * 10};
        return true;
    });
    InputProbe* probe = CreateGameObject("Probe")->AddComponent<InputProbe>();
    EXPECT_EQ(RunScript("touch-world 3 0 4\n"), 0);
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"1: down held @30,40", "2: up @30,40"}));
    // The projection is set through a static hook and not on the fixture, so the test takes it off
    // itself before later tests run.
    ScriptHooks::SetWorldToScreen(nullptr);
}

TEST_F(DriverTest, HostNoticesKeepTheirTextAndArriveBeforeTheNextLine) {
    Inbox* sdk = CreateGameObject("SDKManager")->AddComponent<Inbox>();
    // The script has no step, yet both notices arrive. The double space inside the JSON survives,
    // the spaces at the end of the line are dropped, and a notice without text brings an empty
    // argument.
    EXPECT_EQ(RunScript("host onAdComplete {\"type\": \"140\",  \"param\": \"1\"}  \nhost onAdShow\n"), 0);
    EXPECT_EQ(sdk->got,
              (std::vector<std::string>{"onAdComplete|{\"type\": \"140\",  \"param\": \"1\"}", "onAdShow|"}));
}

TEST_F(DriverTest, RegisteredCommandsAndDumpsAnswerThroughTheDriver) {
    // The handler's contract: return true and the answer is printed, or return false with the
    // error filled in, and the driver adds the line number in front and counts a failure.
    ScriptHooks::RegisterCommand("echo-args",
                                 [](const std::vector<std::string>& args, Json& answer, std::string& error) {
                                     if (args.empty()) {
                                         error = "echo-args: nothing to echo";
                                         return false;
                                     }
                                     answer = Json{{"args", args}};
                                     return true;
                                 });
    // A dump that isn't an object is wrapped, so 42 comes out under "value" beside the dump's
    // name.
    ScriptHooks::RegisterDump("answer", [] { return Json(42); });
    // An object is printed with its own fields, but "dump" is overwritten with the registered
    // name, so "spoofed" becomes "shape" and readers can rely on that key.
    ScriptHooks::RegisterDump("shape", [] { return Json{{"dump", "spoofed"}, {"sides", 4}}; });
    EXPECT_EQ(RunScript("echo-args a b\necho-args\ndump answer\ndump shape\n"), 1);
    std::vector<Json> a = Answers();
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0], (Json{{"args", {"a", "b"}}}));
    EXPECT_EQ(a[1]["error"], "line 2: echo-args: nothing to echo");
    EXPECT_EQ(a[2], (Json{{"dump", "answer"}, {"value", 42}}));
    EXPECT_EQ(a[3], (Json{{"dump", "shape"}, {"sides", 4}}));
}

// A command that reads its line as text gets it as written, spaces kept; the
// driver's own commands are entries of the same registry while it runs, and
// leave with it (no entry points at a driver that is gone).
TEST_F(DriverTest, TextCommandsGetTheirLineAsWrittenAndBuiltInsLeaveWithTheDriver) {
    ScriptHooks::RegisterCommand(
        "echo-text",
        [](const std::vector<std::string>& args, Json& answer, std::string&) {
            answer = Json{{"args", args}};
            return true;
        },
        ScriptHooks::ArgumentForm::Text);
    // In text form the handler gets a single argument: the rest of the line with its outer spaces
    // trimmed and its quotes and inner spaces kept. A bare command still gets one argument, an
    // empty string, so checking for an empty list would not notice that the text is absent.
    EXPECT_EQ(RunScript("echo-text  a   \"b c\"  \necho-text\n"), 0);
    std::vector<Json> a = Answers();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], (Json{{"args", {"a   \"b c\""}}}));
    EXPECT_EQ(a[1], (Json{{"args", {""}}}));
    ScriptHooks::UnregisterCommand("echo-text");
    {
        ScriptDriver driver(frontend, out);
        for (const char* name : {"load", "step", "wait", "tap", "press", "release", "touch-world", "click",
                                 "key", "axis", "quit-answer", "host", "dump", "screenshot", "quit"})
            EXPECT_NE(ScriptHooks::FindCommandEntry(name), nullptr) << name;
        EXPECT_EQ(ScriptHooks::FindCommandEntry("click")->form, ScriptHooks::ArgumentForm::Text);
    }
    // "step" is gone because the driver's scope ended; "echo-text" was registered by the test and
    // is gone because of the explicit unregister above.
    EXPECT_EQ(ScriptHooks::FindCommand("step"), nullptr);
    EXPECT_EQ(ScriptHooks::FindCommand("echo-text"), nullptr);
}

TEST_F(DriverTest, BattleWaitStyleCommandsStepThroughTheDriversFrontend) {
    // A command may advance the game from inside its handler. StepFrame goes through the running
    // driver's frontend, so four calls give four renders and four frames, and the command line
    // adds none of its own.
    ScriptHooks::RegisterCommand("run-frames", [](const std::vector<std::string>&, Json&, std::string&) {
        for (int i = 0; i < 4; ++i) ScriptHooks::StepFrame();
        return true;
    });
    EXPECT_EQ(RunScript("run-frames\n"), 0);
    EXPECT_EQ(frontend.renders, 4);
    EXPECT_EQ(Time::frameCount(), 4);
}

TEST_F(DriverTest, DumpLogShowsOnlyLinesSinceTheLastDump) {
    // The log is shared by the whole process, so lines left by earlier tests would otherwise show
    // up in the first dump.
    Debug::ClearLog();
    ScriptDriver driver(frontend, out);
    Debug::Log("first");
    Debug::LogWarning("second");
    driver.RunLine("dump log", 1);
    Debug::LogError("third");
    driver.RunLine("dump log", 2);
    driver.RunLine("dump log", 3);
    std::vector<Json> a = Answers();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(
        a[0]["entries"],
        (Json::array({{{"level", "log"}, {"text", "first"}}, {{"level", "warning"}, {"text", "second"}}})));
    EXPECT_EQ(a[1]["entries"], (Json::array({{{"level", "error"}, {"text", "third"}}})));
    // With nothing new logged the dump still answers, with an empty list, so a script gets one
    // answer for each dump line.
    EXPECT_TRUE(a[2]["entries"].empty());
}

TEST_F(DriverTest, QuitOrAClosedWindowEndsTheRun) {
    // The unknown command after quit is never reached; if it were, the status would be 1.
    EXPECT_EQ(RunScript("step 1\nquit\nnonsense\n"), 0);
    EXPECT_EQ(Time::frameCount(), 1);

    frontend.closeAfter = 3;
    out.str("");
    // A closed window ends the run like quit does: the step is cut short, the dump after it never
    // answers, and the status stays 0.
    EXPECT_EQ(RunScript("step 10\ndump time\n"), 0);
    EXPECT_EQ(Time::frameCount(), 4);  // three more frames, then the window closed
    EXPECT_EQ(out.str(), "");
}

TEST_F(DriverTest, LoadBuildsTheSceneAndDumpSceneListsIt) {
    // Load runs one frame itself, which with the 31 steps makes 32, just past the 30 that fill
    // half a second.
    EXPECT_EQ(RunScript("load Demo\nstep 31\ndump scene\ndump demo\n"), 0);
    std::vector<Json> a = Answers();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0]["name"], "Demo");
    std::vector<std::string> names;
    for (auto& o : a[0]["objects"]) names.push_back(o["name"]);
    EXPECT_NE(std::find(names.begin(), names.end(), "DemoCounter"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "DemoCubeA"), names.end());
    EXPECT_EQ(a[1]["ticks"], 1);  // 32 frames: one half-second tick
}

TEST_F(DriverTest, NonsenseBytesNeverBreakTheOutput) {
    // Three lines: invalid UTF-8 with a control byte and an open quote, one of tabs only, and a
    // stray byte before 500 letters. Error texts quote what was typed, so the output must remain
    // parseable JSON even for such input; Answers checks that line by line.
    std::string junk = "\xff\xfe\x01 \xc3( {\"\n\t\t\n\x80" + std::string(500, 'x') + "\n";
    EXPECT_EQ(RunScript(junk), 1);
    for (const Json& a : Answers()) EXPECT_TRUE(a.contains("error"));
}

}  // namespace
