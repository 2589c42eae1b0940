// A drawing run of the real binary ends cleanly; in the sanitizer build that
// includes the leak check at exit (the software GL driver's allocations once
// showed up there as leaks).
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/app/run_binary.h"

using namespace apptest;

namespace {

TEST(WindowRun, AShortOffscreenRunExitsZeroWithNothingReportedAtExit) {
    ASSERT_TRUE(fs::exists(BinaryPath())) << "build the armybattle target first: " << BinaryPath();
    TempDir tmp;
    fs::path out = tmp.path() / "out.txt", err = tmp.path() / "err.txt";
    std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" + BinaryPath().string() +
                          "' --frames 10 --window 640x480 --data-dir '" + (tmp.path() / "data").string() +
                          "' >'" + out.string() + "' 2>'" + err.string() + "'";
    int status = std::system(command.c_str());
    std::string errText = ReadAll(err);
    if (errText.find("no window") != std::string::npos) GTEST_SKIP() << "no software GL here: " << errText;
    ASSERT_TRUE(WIFEXITED(status)) << errText;
    EXPECT_EQ(WEXITSTATUS(status), 0) << errText;
    EXPECT_EQ(errText.find("LeakSanitizer"), std::string::npos) << errText;
}

}  // namespace
