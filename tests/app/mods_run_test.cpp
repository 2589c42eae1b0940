// The player's mods folder reaches the game: a level and a unit's look are
// replaced, the start-up lists what each mod overrides, and a broken file is
// named while the game's own file plays.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/json.h"
#include "tests/app/run_binary.h"

using namespace apptest;
using engine::Json;

namespace {

void WriteJson(const fs::path& p, const Json& j) {
    // The mod's folders do not exist yet, and an ofstream creates a file but not its parent
    // folders.
    fs::create_directories(p.parent_path());
    std::ofstream(p) << j.dump(1);
}

Json ReadJson(const fs::path& p) {
    Json j;
    EXPECT_TRUE(engine::ParseJson(ReadAll(p), j)) << p;
    return j;
}

TEST(ModsRun, AModdedLevelPlaysAndABrokenFileIsNamed) {
    ASSERT_TRUE(fs::exists(BinaryPath())) << "build the armybattle target first: " << BinaryPath();
    TempDir tmp;
    const fs::path content = ARMYBATTLE_CONTENT_DIR;
    const fs::path mods = tmp.path() / "data" / "mods";
    // The mod starts from the game's own level and changes two values, so it stays a complete
    // level file. The new instruction is the mark looked for in the dump.
    Json level = ReadJson(content / "Levels/Level_1.json");
    level["cash"] = 5000;
    level["objectives"][0]["instruction"] = "LEVEL 1：MODDED";
    WriteJson(mods / "bigger/Levels/Level_1.json", level);
    Json archer = ReadJson(content / "Army/0/0.json");
    archer["components"][0]["MaterialTeamA"]["color"] = Json::array({0.1, 0.85, 0.15, 1});
    WriteJson(mods / "bigger/Army/0/0.json", archer);
    fs::create_directories(mods / "oops/Levels");
    // The text stops after a comma, so it cannot parse. It has the same relative path as the valid
    // level in the other mod, so the run also shows that a broken file does not displace a working
    // one.
    std::ofstream(mods / "oops/Levels/Level_1.json") << R"({"cash": 5,)";

    fs::path script = tmp.path() / "script.txt";
    std::ofstream(script) << "step 30\ndump level\n";
    // The data folder holds only the mods at this point, so no saved progress or earlier log can
    // affect the result.
    RunResult r = RunBinary({"--headless", "--data-dir", (tmp.path() / "data").string(), "--scene",
                             "GamePlay", "--script", script.string()},
                            tmp);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    // Only the dump command prints an answer; step 30 adds no line.
    ASSERT_EQ(lines.size(), 1u) << r.out;
    Json dump;
    ASSERT_TRUE(engine::ParseJson(lines[0], dump)) << lines[0];
    EXPECT_NE(dump["InstructionText"].get<std::string>().find("MODDED"), std::string::npos) << lines[0];
    // The log file, not stderr: ARMYBATTLE_QUIET may silence stderr.
    std::string log;
    // Log file names are not known here, so the text of every file in the folder is joined and
    // searched as one.
    for (auto& e : fs::directory_iterator(tmp.path() / "data" / "logs")) log += ReadAll(e.path());
    // The expected line lists Army before Levels although the level was written first, so the
    // order in which the files were made does not matter.
    EXPECT_NE(log.find("Mods: bigger overrides Army/0/0.json, Levels/Level_1.json"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Mods: oops/Levels/Level_1.json: not valid JSON"), std::string::npos) << log;
    EXPECT_NE(log.find("skipped, the game's own file is used"), std::string::npos) << log;
}

}  // namespace
