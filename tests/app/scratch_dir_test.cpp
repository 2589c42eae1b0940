// Scratch folders of runs that were killed are swept at the next start; those
// of live processes and other prefixes are left alone.
#include "app/scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// A pid that was just in use and is not any more.
pid_t DeadPid() {
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(ScratchDirTest, FoldersOfGoneProcessesAreSweptOthersKept) {
    const std::string prefix = "armybattle-sweep-" + std::to_string(::getpid());
    const fs::path tmp = fs::temp_directory_path();
    const pid_t dead = DeadPid();
    const fs::path killedNew = tmp / (prefix + "-" + std::to_string(dead) + "-Ab12Cd");
    const fs::path killedOld = tmp / (prefix + "-" + std::to_string(dead));  // the name before the suffix
    const fs::path live = tmp / (prefix + "-" + std::to_string(::getppid()) + "-Xy34Zw");
    const fs::path notOurs = tmp / (prefix + "x-" + std::to_string(dead));
    for (const fs::path& p : {killedNew, killedOld, live, notOurs}) fs::create_directories(p / "inner");

    const std::string made = armybattle::MakeScratchDir(prefix);
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_EQ(fs::path(made).filename().string().rfind(prefix + "-" + std::to_string(::getpid()) + "-", 0),
              0u);
    EXPECT_FALSE(fs::exists(killedNew));
    EXPECT_FALSE(fs::exists(killedOld));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(notOurs));

    // The path form makes nothing, after the same sweep.
    fs::create_directories(killedNew);
    const std::string path = armybattle::ScratchDirPath(prefix);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(killedNew));

    armybattle::RemoveScratchDir(made);
    EXPECT_FALSE(fs::exists(made));
    for (const fs::path& p : {live, notOurs}) fs::remove_all(p);
}

}  // namespace
