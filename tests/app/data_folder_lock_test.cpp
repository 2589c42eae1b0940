// The shipped binary on what players and broken installs do to it: two game
// processes on one data folder (the first owns it, the second plays
// read-only and says so, nothing the first saves is lost), and content past
// every sane limit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "engine/core/json.h"
#include "run_binary.h"

using namespace apptest;

namespace {
const char* kEarn =
    "click FreeGemsBtn\nstep 20\nclick SettingsBtn\nstep 2\nclick HealthBarToggle\n"
    "click SettingsBackBtn\nstep 2\n";

// The gems of each "dump save" in the output, in order.
std::vector<int> GemsIn(const std::string& out) {
    std::vector<int> gems;
    for (const std::string& line : Lines(out)) {
        engine::Json j;
        if (engine::ParseJson(line, j) && j.is_object() && j.value("dump", "") == "save")
            gems.push_back(j.value("Gems", -1));
    }
    return gems;
}
}  // namespace

TEST(DataFolderLock, ASecondProcessPlaysReadOnlyAndTheOwnersProgressSurvives) {
    TempDir data, outA, outB, outC;
    const std::string dir = data.path().string();
    const std::vector<std::string> args = {"--headless", "--data-dir", dir,        "--scene", "MainMenu",
                                           "--ad-host",  "complete",   "--script", "-"};
    // The terms are agreed first, so neither process waits on that dialog.
    const fs::path agree = outC.path() / "agree.txt";
    std::ofstream(agree) << "step 2\nclick TongYiBtn\nstep 2\n";
    ASSERT_EQ(RunBinary(args, outC, agree.string()).status, 0);
    fs::remove(data.path() / ".lock");  // so its reappearance says the owner is up
    // The owner reads its script from a pipe, so it stays up while the second runs.
    const fs::path fifo = outA.path() / "script";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    RunResult a;
    std::thread owner([&] { a = RunBinary(args, outA, fifo.string()); });
    std::ofstream toA(fifo);
    toA << "step 2\n" << kEarn << std::flush;
    // The lock file holds the owner's pid once it has the folder.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadAll(data.path() / ".lock").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(ReadAll(data.path() / ".lock").empty());

    const fs::path scriptB = outB.path() / "b.txt";
    std::ofstream(scriptB) << "step 2\n"
                           << kEarn << kEarn << "dump save\nload MainMenu\nstep 3\n"
                           << "dump save\ndump log\ndump ui\n";
    RunResult b = RunBinary(args, outB, scriptB.string());
    EXPECT_EQ(b.status, 0) << b.out;
    EXPECT_NE(b.out.find("The data folder is in use: another armybattle process (process "),
              std::string::npos);
    EXPECT_NE(b.out.find("Another armybattle window is using the data folder: nothing is saved in this one."),
              std::string::npos)
        << "and on screen";
    const std::vector<int> second = GemsIn(b.out);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_GE(second[0], 400);
    EXPECT_EQ(second[1], second[0]) << "the second keeps what it earned through a scene load";

    toA << kEarn << "dump save\nquit\n" << std::flush;
    toA.close();
    owner.join();
    EXPECT_EQ(a.status, 0) << a.out;
    ASSERT_EQ(GemsIn(a.out).size(), 1u);
    const int ownerGems = GemsIn(a.out)[0];
    EXPECT_EQ(ownerGems, 200 + 200);

    const fs::path scriptC = outC.path() / "c.txt";
    std::ofstream(scriptC) << "step 3\ndump save\ndump log\n";
    RunResult c = RunBinary(args, outC, scriptC.string());
    EXPECT_EQ(GemsIn(c.out), std::vector<int>{ownerGems}) << "every gem the owner saved is there";
    EXPECT_EQ(c.out.find("The data folder is in use"), std::string::npos) << "the folder is free again";
    EXPECT_EQ(c.out.find("modification detected"), std::string::npos);
}

// A level whose team-B units stand a billion metres out, and a catalogue
// that is a million numbers, each load and play like any other content
// (before: minutes in a ground test, seconds a click).
TEST(ContentBoundsRun, FarUnitsAndAHugeCatalogueDoNotStallTheGame) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& content)> damage;
        const char* line;
    };
    const Case cases[] = {
        {"far units",
         [](const fs::path& content) {
             std::ifstream in(content / "Levels" / "Level_1.json");
             engine::Json level;
             ASSERT_TRUE(engine::ParseJson(std::string(std::istreambuf_iterator<char>(in), {}), level));
             level["teamB"][0]["position"] = engine::Json::array({1e9, 0, -1.5});
             level["teamB"][1]["position"] = engine::Json::array({2147483648.0, 0, 1.5});
             std::ofstream(content / "Levels" / "Level_1.json", std::ios::trunc) << level.dump();
         },
         "Content: Levels/Level_1.json: teamB[0].position ([1000000000.0,0,-1.5]) is farther out than 500 m"},
        {"huge catalogue",
         [](const fs::path& content) {
             std::ofstream meta(content / "GameMeta.json", std::ios::trunc);
             meta << "[0";
             for (int i = 1; i < 1000000; ++i) meta << "," << i;
             meta << "]";
         },
         "Content: GameMeta.json: MetaData has 1000000 rows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        const fs::path content = work.path() / "content";
        fs::copy(ARMYBATTLE_CONTENT_DIR, content, fs::copy_options::recursive);
        c.damage(content);
        const fs::path script = work.path() / "s.txt";
        std::ofstream(script) << "step 3\nload GamePlay\nstep 120\nload MainMenu\nstep 10\ndump log\n";
        RunResult r = RunBinary({"--headless", "--content", content.string(), "--data-dir",
                                 (work.path() / "data").string(), "--scene", "SplashScreen", "--script", "-"},
                                work, script.string());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos);
    }
}
