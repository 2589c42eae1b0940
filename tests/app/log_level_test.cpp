// --log-level chooses the least important lines the run keeps in its log
// file (stderr follows the same level unless ARMYBATTLE_QUIET silences it); a bad level is refused before
// anything runs.
#include <gtest/gtest.h>

#include "tests/app/run_binary.h"

using namespace apptest;

namespace {

std::string LogFileText(const fs::path& dataDir) {
    std::string all;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dataDir / "logs", ec)) all += ReadAll(e.path());
    return all;
}

TEST(LogLevel, ChoosesWhatTheRunKeeps) {
    ASSERT_TRUE(fs::exists(BinaryPath())) << "build the armybattle target first: " << BinaryPath();
    const std::string infoLine = "Navigation: navmesh built";  // the demo battle's own line, at info
    struct Case {
        const char* level;
        bool infoKept;
    };
    for (const Case& c :
         {Case{"error", false}, Case{"warning", false}, Case{"info", true}, Case{"debug", true}}) {
        SCOPED_TRACE(c.level);
        TempDir tmp;
        fs::path data = tmp.path() / "data";
        RunResult r = RunBinary(
            {"--headless", "--frames", "5", "--data-dir", data.string(), "--log-level", c.level}, tmp);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(LogFileText(data).find(infoLine) != std::string::npos, c.infoKept);
    }
}

TEST(LogLevel, ABadLevelIsRefusedByName) {
    TempDir tmp;
    RunResult r = RunBinary({"--headless", "--frames", "5", "--log-level", "loud"}, tmp);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--log-level: bad value \"loud\""), std::string::npos) << r.err;
}

}  // namespace
