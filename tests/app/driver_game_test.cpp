// The driver's game commands against the real game binary: a load is usable at
// once, the battle commands act only where a battle can be started or runs,
// and nothing that runs frames does so without a bound.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/json.h"
#include "tests/app/run_binary.h"

using namespace apptest;
using engine::Json;

namespace {

// Plays short driver scripts in the real game executable and compares what it prints with a table
// of expected answers. Each table row is written to a script file in its own temporary folder, run
// headless as a child process, and its standard output is split into lines that are parsed as JSON
// and matched one to one with the row's answers. The exit status is checked as well: 1 when the
// row expects an error, 0 otherwise. A separate test reads the recorded host calls after a refused
// battle start.
struct ScriptCase {
    const char* name;
    const char* scene;  // the --scene to start in
    const char* script;
    // One entry per answer line: "error: TEXT" for an error starting with
    // "line N: TEXT", otherwise a JSON object whose members must all match.
    std::vector<std::string> answers;
};

bool Matches(const Json& answer, const std::string& expected, std::string& why) {
    if (expected.rfind("error: ", 0) == 0) {
        std::string want = expected.substr(7);
        // A successful answer has no "error" member, so got becomes empty and the case ends as a
        // mismatch.
        std::string got = answer.value("error", "");
        size_t colon = got.find(": ");
        if (got.rfind("line ", 0) == 0 && colon != std::string::npos &&
            got.compare(colon + 2, want.size(), want) == 0)
            return true;
        why = "expected an error starting with '" + want + "', got " + answer.dump();
        return false;
    }
    Json want = Json::parse(expected);
    // Members that the row leaves out are ignored, so {"dump": "host"} accepts a host dump with
    // whatever else it holds. The contains check must come first, because operator[] on a const
    // object requires the key to exist.
    for (auto& [k, v] : want.items())
        if (!answer.contains(k) || answer[k] != v) {
            why = "expected " + k + " = " + v.dump() + ", got " + answer.dump();
            return false;
        }
    return true;
}

const std::vector<ScriptCase>& Cases() {
    // Lines such as load, step and wait print nothing when they succeed, so a row can have fewer
    // answers than script lines. In the bounds row the five refused lines add no frames; the final
    // count of 2 comes from load and battle-start alone.
    static const std::vector<ScriptCase> cases = {
        {"load answers after the units registered, so a start needs no step",
         "MainMenu",
         "load BattleTest\nbattle-start\n",
         {R"({"BattleStarted": true, "TeamATotal": 35, "TeamBTotal": 35})"}},  // every kind once a side
        {"battle-wait without a battle errors at once",
         "MainMenu",
         "battle-wait 300\ndump time\n",
         {"error: battle-wait: no battle is running", R"({"dump": "time", "frame": 0})"}},
        {"the menu's background fight has no start control",
         "MainMenu",
         "battle-start\ndump session\ndump host\n",
         {"error: battle-start: the scene MainMenu has no start control", R"({"BattleStarted": false})",
          R"({"dump": "host"})"}},
        {"an empty team is named",
         "GamePlay",
         "battle-start\nbattle-wait 10\n",
         {"error: battle-start: TeamA has no units", "error: battle-wait: no battle is running"}},
        {"a started battle is not started again",
         "MainMenu",
         "load BattleTest\nbattle-start\nbattle-start\n",
         {R"({"BattleStarted": true})", "error: battle-start: the battle has already started"}},
        {"values above the bounds run nothing",
         "MainMenu",
         "load BattleTest\nstep 216001\nwait 3600.5\nwait 1e6\nbattle-start\nbattle-wait 1e300\nbattle-wait "
         "3601\ndump time\n",
         {"error: step: expected a frame count from 0 to 216000",
          "error: wait: expected seconds from 0 to 3600", "error: wait: expected seconds from 0 to 3600",
          R"({"BattleStarted": true})", "error: battle-wait: expected seconds from 0 to 3600",
          "error: battle-wait: expected seconds from 0 to 3600", R"({"dump": "time", "frame": 2})"}},
        {"the bounds themselves are allowed",
         "MainMenu",
         "step 0\nwait 0\nstep 1\ndump time\n",
         {R"({"dump": "time", "frame": 1})"}},
    };
    return cases;
}

TEST(DriverGameCommands, AnswerAsTheTableSays) {
    ASSERT_TRUE(fs::exists(BinaryPath())) << "build the armybattle target first: " << BinaryPath();
    for (const ScriptCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // A new folder for each row keeps data saved by one run out of the next.
        TempDir tmp;
        fs::path script = tmp.path() / "script.txt";
        // The temporary stream closes at the end of this statement, so the script is on disk
        // before the child opens it.
        std::ofstream(script) << c.script;
        RunResult r = RunBinary({"--headless", "--data-dir", (tmp.path() / "data").string(), "--scene",
                                 c.scene, "--script", script.string()},
                                tmp);
        std::vector<std::string> lines = Lines(r.out);
        // This stops the whole test on a mismatch, since the loop below indexes c.answers by
        // output line.
        ASSERT_EQ(lines.size(), c.answers.size()) << r.out << r.err;
        for (size_t i = 0; i < lines.size(); ++i) {
            Json answer;
            ASSERT_TRUE(engine::ParseJson(lines[i], answer)) << lines[i];
            std::string why;
            EXPECT_TRUE(Matches(answer, c.answers[i], why)) << "answer " << i + 1 << ": " << why;
        }
        bool anyError = false;
        for (const std::string& a : c.answers) anyError = anyError || a.rfind("error: ", 0) == 0;
        EXPECT_EQ(r.status, anyError ? 1 : 0) << r.err;
    }
}

// The menu's fight keeps its own rules: a refused start asks for no ad.
TEST(DriverGameCommands, ARefusedStartInTheMenuRequestsNoAd) {
    TempDir tmp;
    fs::path script = tmp.path() / "script.txt";
    std::ofstream(script) << "step 5\nbattle-start\nstep 5\ndump host\n";
    RunResult r = RunBinary({"--headless", "--data-dir", (tmp.path() / "data").string(), "--scene",
                             "MainMenu", "--script", script.string()},
                            tmp);
    std::vector<std::string> lines = Lines(r.out);
    // The two step lines are silent, which leaves the refusal first and the host dump second.
    ASSERT_EQ(lines.size(), 2u) << r.out;
    Json host;
    ASSERT_TRUE(engine::ParseJson(lines[1], host));
    for (const Json& call : host["calls"])
        for (const Json& arg : call["args"]) EXPECT_NE(arg, "pau") << call.dump();
}

}  // namespace
