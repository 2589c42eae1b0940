// The matchup report refuses bad input before it plays or writes anything.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path Tool() {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "matchups";
}

class MatchupsTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        ASSERT_TRUE(fs::exists(Tool())) << "build the matchups target first: " << Tool();
        dir = fs::temp_directory_path() / ("armybattle_matchups_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Runs the tool with `args` (fixed strings of the test); the exit status.
    int Run(const std::string& args, std::string& err) {
        const fs::path errFile = dir / "err.txt";
        const std::string cmd = Tool().string() + " " + args + " --out " + (dir / "out").string() + " >" +
                                (dir / "out.txt").string() + " 2>" + errFile.string();
        int status = std::system(cmd.c_str());
        std::ifstream in(errFile);
        std::stringstream ss;
        ss << in.rdbuf();
        err = ss.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
};

TEST_F(MatchupsTest, BadInputIsRefusedWithStatusTwoAndNothingWritten) {
    Write("broken.json", "{\"MetaData\": [");
    // One row more than there are unit templates.
    std::string rows;
    for (int i = 0; i < 36; ++i)
        rows += std::string(i ? "," : "") +
                "{\"CharacterName\":\"U\",\"CharacterAttributes\":[{\"UpgradeLevel\":0,\"Health\":10,"
                "\"Damage\":1,\"Speed\":1,\"CoinsPrice\":10}]}";
    Write("extra.json", "{\"MetaData\":[" + rows + "]}");
    Write(
        "free.json",
        "{\"MetaData\":[{\"CharacterName\":\"U\",\"CharacterAttributes\":[{\"UpgradeLevel\":0,\"Health\":10,"
        "\"Damage\":1,\"Speed\":1,\"CoinsPrice\":-20}]}]}");
    struct Case {
        std::string args, message;
    };
    for (const Case& c :
         {Case{"--catalogue " + (dir / "missing.json").string(), "cannot read the catalogue"},
          Case{"--catalogue " + (dir / "broken.json").string(), "is not JSON"},
          Case{"--catalogue " + (dir / "extra.json").string(), "row 35 (U) has no unit template"},
          Case{"--catalogue " + (dir / "free.json").string(), "no positive coin price"},
          Case{"--seeds 0", "--seeds: bad value \"0\""}, Case{"--coins -600", "--coins: bad value \"-600\""},
          Case{"--levels 9", "--levels: bad value \"9\" (a list of whole numbers from 0 to 4"},
          Case{"--bogus", "unknown option --bogus"}, Case{"--mirror", "--mirror"},
          Case{"--content " + (dir / "no-such-content").string(), "--content: no folder"}}) {
        SCOPED_TRACE(c.args);
        std::string err;
        EXPECT_EQ(Run(c.args, err), 2) << err;
        EXPECT_EQ(err.rfind("matchups: ", 0), 0u) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

TEST_F(MatchupsTest, HelpDescribesTheOptions) {
    std::string err;
    EXPECT_EQ(Run("--help", err), 0) << err;
    std::ifstream in(dir / "out.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string help = ss.str();
    for (const char* part : {"NAME\n    matchups - ", "SYNOPSIS\n    matchups [OPTIONS]", "EXIT STATUS",
                             "--content DIR", "--catalogue FILE", "--version"})
        EXPECT_NE(help.find(part), std::string::npos) << part << "\n" << help;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A sweep split into batch lists, run by a job runner (GNU parallel when it is
// installed) through the game binary's --batch, and joined again: the merge
// builds the same tables a local run writes, and says when lines are missing.
TEST_F(MatchupsTest, EmittedBatchesRunElsewhereAndMergeIntoTheTables) {
    const fs::path game = Tool().parent_path().parent_path() / "app" / "armybattle";
    ASSERT_TRUE(fs::exists(game)) << game;
    std::string err;
    ASSERT_EQ(Run("--emit-batch " + (dir / "batch").string() + " --rows 0,7 --levels 0 --seeds 2", err), 0)
        << err;
    EXPECT_TRUE(fs::exists(dir / "batch" / "matchups_level0_row00.json"));
    EXPECT_TRUE(fs::exists(dir / "batch" / "matchups_level0_row07.json"));
    EXPECT_FALSE(fs::exists(dir / "out")) << "emitting plays nothing and writes no table";

    const std::string runner = std::system("command -v parallel >/dev/null 2>&1") == 0
                                   ? "parallel -j 2 " + game.string() + " --headless --batch {} --jobs 1 ::: "
                                   : "for f in ";
    std::string cmd = runner + (dir / "batch").string() + "/*.json";
    if (runner.rfind("for", 0) == 0)
        cmd += "; do " + game.string() + " --headless --batch \"$f\" --jobs 1; done";
    cmd = "(" + cmd + ") > " + (dir / "lines.txt").string() + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<std::string> lines;
    {
        std::ifstream in(dir / "lines.txt");
        for (std::string l; std::getline(in, l);)
            if (l.find("\"result\"") != std::string::npos) lines.push_back(l);
    }
    // Rows 0 and 7, each order, two seeds.
    ASSERT_EQ(lines.size(), 8u) << ReadAll(dir / "lines.txt");

    // Other output between the lines is skipped.
    {
        std::ofstream joined(dir / "joined.txt");
        joined << "a note from the job runner\n";
        for (const std::string& l : lines) joined << l << "\n";
    }
    ASSERT_EQ(Run("--merge " + (dir / "joined.txt").string(), err), 0) << err << ReadAll(dir / "out.txt");
    const std::string out = ReadAll(dir / "out.txt");
    EXPECT_NE(out.find("merged 8 battles (600 coins a side, levels 0)"), std::string::npos) << out;
    EXPECT_NE(out.find("level 0 balance"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(dir / "out" / "matchups_level0.png"));
    const std::string csv = ReadAll(dir / "out" / "matchups_level0.csv");
    // The pair's cell holds all four of its battles, both sides, both seeds.
    EXPECT_NE(csv.find("0,0,\"Archer\",7,\"Swordsman\""), std::string::npos) << csv;
    size_t at = csv.find("0,0,\"Archer\",7,\"Swordsman\"");
    ASSERT_NE(at, std::string::npos);
    std::stringstream row(csv.substr(at, csv.find('\n', at) - at));
    std::vector<std::string> cells;
    for (std::string c; std::getline(row, c, ',');) cells.push_back(c);
    ASSERT_GE(cells.size(), 10u);
    EXPECT_EQ(cells[9], "4") << "battles of Archer against Swordsman";

    // A line lost on the way: the merge still writes, and says so.
    {
        std::ofstream part(dir / "part.txt");
        for (size_t k = 1; k < lines.size(); ++k) part << lines[k] << "\n";
    }
    EXPECT_EQ(Run("--merge " + (dir / "part.txt").string(), err), 1);
    EXPECT_NE(ReadAll(dir / "out.txt").find("merged 7 battles"), std::string::npos);
    // Nothing of a sweep in the file: refused.
    Write("empty.txt", "nothing here\n");
    EXPECT_EQ(Run("--merge " + (dir / "empty.txt").string(), err), 2);
    EXPECT_NE(err.find("no result line of a matchups sweep"), std::string::npos) << err;
}

}  // namespace
