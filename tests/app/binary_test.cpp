// The real executable, end to end: command line, the headless demo and the
// script driver.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "engine/core/json.h"
#include "tests/app/run_binary.h"

using namespace apptest;
using engine::Json;

namespace {

// Each test gets its own temporary folder, so no test sees another's files. Runs within one test
// share the same data folder unless the test deletes it, which is how a later run can read what an
// earlier one saved.
class BinaryTest : public ::testing::Test {
protected:
    TempDir tmp;
    // A failed ASSERT in SetUp makes gtest skip the test body, so a missing executable gives one
    // clear message instead of a string of failed runs.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(BinaryPath())) << "build the armybattle target first: " << BinaryPath();
        ASSERT_TRUE(fs::exists(DemoHostPath())) << "build armybattle_demo_host first: " << DemoHostPath();
    }
    // A headless run with its own data folder.
    RunResult Headless(std::vector<std::string> args, const std::string& stdinFile = "",
                       const fs::path& binary = BinaryPath()) {
        std::vector<std::string> all = {"--headless", "--data-dir", (tmp.path() / "data").string()};
        all.insert(all.end(), args.begin(), args.end());
        return RunBinary(all, tmp, stdinFile, binary);
    }
    // A headless run of the "Demo" fixture scene, which only the demo host has.
    RunResult HeadlessDemo(std::vector<std::string> args, const std::string& stdinFile = "") {
        // The scene option goes in front of the caller's options, and the demo host replaces the
        // shipped executable, which refuses this scene with exit status 2.
        args.insert(args.begin(), {"--scene", "Demo"});
        return Headless(args, stdinFile, DemoHostPath());
    }
    // Parses the output line by line. A line that doesn't parse is reported but still adds an
    // entry, so the number of answers equals the number of lines and the callers' indexes keep
    // their meaning.
    static std::vector<Json> Answers(const std::string& out) {
        std::vector<Json> answers;
        for (const std::string& line : Lines(out)) {
            Json j;
            std::string error;
            EXPECT_TRUE(engine::ParseJson(line, j, &error)) << "not one JSON object per line: " << line;
            EXPECT_TRUE(j.is_object()) << line;
            answers.push_back(j);
        }
        return answers;
    }
};

TEST_F(BinaryTest, HelpPrintsTheUsageAndSucceeds) {
    RunResult r = RunBinary({"--help"}, tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* part : {"NAME\n    armybattle - ", "SYNOPSIS\n    armybattle [OPTIONS]", "OPTIONS\n",
                             "EXIT STATUS\n", "--script FILE|-", "--replay FILE", "--import-layout FILE"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    RunResult v = RunBinary({"--version"}, tmp);
    EXPECT_EQ(v.status, 0) << v.err;
    // The version macro has to expand to a string literal, because it is joined to its neighbours
    // at compile time.
    EXPECT_EQ(v.out, "armybattle " ARMYBATTLE_VERSION "\n");
}

TEST_F(BinaryTest, BadCommandLinesPrintTheUsageAndExitTwo) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"stray-argument"},
        {"--fps", "fast"},
        {"--seed"},
        {"--channel", "GOOGLE"},
        {"--ad-host", "loud"},
        {"--headless", "--scene", "NoSuchScene"},
        {"--headless", "--scene", "Demo"},  // a test fixture, not shipped
        {"--headless", "--script", "/nonexistent/script.txt"},
        {"--headless", "--content", "/nonexistent/content"},
        {"--threads", "0"},
        {"--threads", "-2"},
        {"--threads", "1000000"},
        {"--threads", "all"},
    };
    for (const auto& args : bad) {
        RunResult r = RunBinary(args, tmp);
        // Status 2 means the command line was refused, as opposed to the 1 a script gives when it
        // ran but some of its lines failed. The usage goes to the error stream, and standard
        // output must stay empty.
        EXPECT_EQ(r.status, 2) << args[0] << " " << r.err;
        EXPECT_NE(r.err.find("usage: armybattle"), std::string::npos) << args[0];
        EXPECT_TRUE(r.out.empty()) << args[0];
    }
}

TEST_F(BinaryTest, TheDemoRunsHeadlessToItsEnd) {
    RunResult r = HeadlessDemo({});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("scene Demo"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(finished)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Demo scene: 6 ticks"), std::string::npos) << r.out;
}

TEST_F(BinaryTest, AFrameLimitStopsTheDemoEarly) {
    RunResult r = HeadlessDemo({"--frames", "10"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("10 frames"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frame limit reached"), std::string::npos) << r.out;
}

TEST_F(BinaryTest, WithoutADisplayAWindowedRunFallsBackToHeadless) {
    // Calls RunBinary directly because the fixture's helpers would add --headless, and the run has
    // to reach that mode by itself.
    RunResult r =
        RunBinary({"--scene", "Demo", "--data-dir", (tmp.path() / "data").string()}, tmp, "", DemoHostPath());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("running headless"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Demo scene: 6 ticks"), std::string::npos) << r.out;
}

TEST_F(BinaryTest, ABadLineAnswersAnErrorNamingItAndTheRunGoesOn) {
    RunResult r = HeadlessDemo({"--script", ScriptPath("bad_lines.txt").string()});
    // The run reaches its end, yet the failed lines still turn the exit status to 1.
    EXPECT_EQ(r.status, 1) << r.err;
    std::vector<Json> a = Answers(r.out);
    // Three errors and one dump: the good step commands print no answer.
    ASSERT_EQ(a.size(), 4u) << r.out;
    EXPECT_EQ(a[0]["error"], "line 3: unknown command 'jump'");
    // Searching backwards from position 0 can only match at the start, so a result of 0 means
    // "begins with". The wording after the command name is left free.
    EXPECT_EQ(a[1]["error"].get<std::string>().rfind("line 4: step:", 0), 0u) << a[1];
    EXPECT_EQ(a[2]["error"].get<std::string>().rfind("line 5: dump:", 0), 0u) << a[2];
    // The good lines around the bad ones ran: 2 + 1 frames.
    EXPECT_EQ(a[3]["dump"], "time");
    EXPECT_EQ(a[3]["frame"], 3);
}

TEST_F(BinaryTest, TheSameSeedAndScriptPrintTheSameOutput) {
    std::string script = ScriptPath("determinism.txt").string();
    // Each run starts from an empty data folder at the same path, so nothing a
    // run saves can change the next one.
    auto fresh = [&](const char* seed) {
        fs::remove_all(tmp.path() / "data");
        return Headless({"--seed", seed, "--script", script}, "", DemoHostPath());
    };
    RunResult first = fresh("7");
    RunResult second = fresh("7");
    RunResult other = fresh("8");
    EXPECT_EQ(first.status, 0) << first.err;
    ASSERT_FALSE(first.out.empty());
    // Compares the whole output, not just the rolls, so any value that varies between runs would
    // show.
    EXPECT_EQ(first.out, second.out);

    std::vector<Json> a = Answers(first.out);
    ASSERT_GE(a.size(), 1u);
    EXPECT_EQ(a[0]["dump"], "demo");
    EXPECT_EQ(a[0]["ticks"], 6);
    // The seed is what the rolls come from.
    std::vector<Json> b = Answers(other.out);
    ASSERT_GE(b.size(), 1u);
    // Two equal runs with seed 7 would also pass if the seed were ignored; different rolls for
    // seed 8 rule that out.
    EXPECT_NE(a[0]["rolls"], b[0]["rolls"]);
}

TEST_F(BinaryTest, ASettingWrittenByACommandShowsInTheDumpAndLasts) {
    RunResult r = HeadlessDemo({"--script", ScriptPath("settings.txt").string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<Json> a = Answers(r.out);
    ASSERT_EQ(a.size(), 1u) << r.out;
    EXPECT_EQ(a[0]["dump"], "settings");
    EXPECT_EQ(a[0]["values"]["Video"], 1);
    EXPECT_EQ(a[0]["values"]["DemoClicks"], 2);

    // A second process over the same data folder reads them back.
    fs::path again = tmp.path() / "again.txt";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next process opens it.
    std::ofstream(again) << "dump settings\n";
    RunResult next = HeadlessDemo({"--script", again.string()});
    std::vector<Json> b = Answers(next.out);
    ASSERT_EQ(b.size(), 1u) << next.out;
    // The whole set is compared, so a setting lost or added between the two processes fails too.
    EXPECT_EQ(b[0]["values"], a[0]["values"]);
}

TEST_F(BinaryTest, APreparedSettingsFileIsReadAndABrokenOneIsReportedNotFatal) {
    fs::path data = tmp.path() / "data";
    fs::path script = tmp.path() / "dump.txt";
    std::ofstream(script) << "dump settings\ndump log\n";
    // No run has happened yet, so the test creates the data folder itself to have the settings in
    // place before the program starts.
    fs::create_directories(data);
    std::ofstream(data / "settings.json") << R"({"tongyi": 1, "Cavalary": 1})";
    RunResult good = HeadlessDemo({"--script", script.string()});
    EXPECT_EQ(good.status, 0) << good.err;
    std::vector<Json> a = Answers(good.out);
    ASSERT_EQ(a.size(), 2u) << good.out;
    // The outer parentheses are needed: braces don't stop the preprocessor from splitting macro
    // arguments at the commas.
    EXPECT_EQ(a[0]["values"], (Json{{"Cavalary", 1}, {"tongyi", 1}}));

    std::ofstream(data / "settings.json", std::ios::trunc) << "{\"tongyi\": 1,";  // cut short
    RunResult broken = HeadlessDemo({"--script", script.string()});
    EXPECT_EQ(broken.status, 0) << broken.err;
    std::vector<Json> b = Answers(broken.out);
    ASSERT_EQ(b.size(), 2u) << broken.out;
    // The cut-off file yields no settings at all, neither the part before the cut nor the values
    // the earlier run had read; the log dump then carries the report.
    EXPECT_TRUE(b[0]["values"].empty());
    EXPECT_NE(b[1].dump().find("unreadable"), std::string::npos) << b[1];
}

TEST_F(BinaryTest, TouchWorldProjectsThroughTheDemoCamera) {
    fs::path in = tmp.path() / "touch.txt";
    // Three commands give two answers. The touch at 0 0.5 0 succeeds silently, the one at z -20
    // lies behind the camera and answers an error, and the dump follows. That one refused touch is
    // why the status is 1.
    std::ofstream(in) << "touch-world 0 0.5 0\ntouch-world 0 0 -20\ndump time\n";
    RunResult r = HeadlessDemo({"--script", "-"}, in.string());
    EXPECT_EQ(r.status, 1) << r.err;
    std::vector<Json> a = Answers(r.out);
    ASSERT_EQ(a.size(), 2u) << r.out;
    EXPECT_EQ(a[0]["error"], "line 2: touch-world: no main camera, or the position is behind it");
    EXPECT_EQ(a[1]["frame"], 2);  // the touch in front took its two frames
}

TEST_F(BinaryTest, ScriptsCanComeFromStandardInput) {
    fs::path in = tmp.path() / "stdin.txt";
    // Carriage returns, the comment and the blank lines must be neither commands nor errors: only
    // step 5 advances time, so the dump shows frame 5 and the status stays 0.
    std::ofstream(in) << "step 5\r\n# a comment\r\n\r\ndump time\r\nquit\r\ndump time\r\n";
    RunResult r = HeadlessDemo({"--script", "-"}, in.string());
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Json> a = Answers(r.out);
    ASSERT_EQ(a.size(), 1u) << r.out;  // nothing after quit
    EXPECT_EQ(a[0]["frame"], 5);
}

TEST_F(BinaryTest, HostNoticesRunAndOnlyABadNoticeNameFails) {
    RunResult r = HeadlessDemo({"--script", ScriptPath("notices.txt").string()});
    EXPECT_EQ(r.status, 1) << r.err;  // only the malformed notice name fails
    std::vector<Json> a = Answers(r.out);
    ASSERT_EQ(a.size(), 2u) << r.out;
    EXPECT_EQ(a[0]["error"].get<std::string>().rfind("line 6: host:", 0), 0u) << a[0];
    EXPECT_EQ(a[1]["dump"], "host");
    EXPECT_EQ(a[1]["mode"], "silent");
    EXPECT_EQ(a[1]["pendingMessages"], 0);
}

}  // namespace

// Engine work spread over threads never changes the game: the same seeded
// battle dumps the same bytes with one thread and with four, seed after seed.
TEST_F(BinaryTest, ABattleDumpsTheSameWithOneThreadAndWithFour) {
    std::string script = ScriptPath("battle_threads.txt").string();
    auto run = [&](int seed, const char* threads) {
        // Clearing the folder gives both thread counts the same empty start, so a difference can't
        // come from saved data.
        fs::remove_all(tmp.path() / "data");
        return Headless(
            {"--seed", std::to_string(seed), "--units", "40", "--threads", threads, "--script", script});
    };
    for (int seed = 1; seed <= 6; ++seed) {
        RunResult one = run(seed, "1");
        RunResult four = run(seed, "4");
        ASSERT_EQ(one.status, 0) << one.err;
        ASSERT_EQ(four.status, 0) << four.err;
        std::vector<Json> a = Answers(one.out);
        // The script gives two answers and the battle dump is the second, hence index 1 below.
        ASSERT_EQ(a.size(), 2u) << one.out;
        ASSERT_EQ(a[1]["dump"], "battle");
        // A battle that has begun: some fell, so the dump shows a fight, not a parade.
        EXPECT_LT(a[1]["TeamACount"].get<int>() + a[1]["TeamBCount"].get<int>(), 80) << "seed " << seed;
        // Compares the full text, so the first answer must match as well as the battle dump.
        EXPECT_EQ(one.out, four.out) << "seed " << seed;
    }
}

// A battle stopped by the time limit says what is left of each side.
TEST_F(BinaryTest, AStoppedBattleSaysHowManyUnitsEachSideHasLeft) {
    // The unit count is per side. One second is too short for losses here, so all 6 on each side
    // remain and the message can be matched exactly; with --units 40 above, the full strength is
    // 40 + 40 = 80.
    RunResult r = Headless({"--scene", "BattleTest", "--units", "6", "--seconds", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("frame limit reached"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("No winner within the time limit; units left: team A 6, team B 6"),
              std::string::npos)
        << r.out;
}
