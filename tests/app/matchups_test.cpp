// The matchup report refuses bad input before it plays or writes anything.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path Tool() {
    // The link names the running test binary, and two steps up from it is the build folder:
    // <build>/tests/some_test leads to <build>/tools/matchups.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "matchups";
}

// Gives each test an empty folder that holds its input files, the captured output of the tool and
// the place where its report would go.
class MatchupsTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        ASSERT_TRUE(fs::exists(Tool())) << "build the matchups target first: " << Tool();
        // The process id keeps test processes running at the same time apart. Tests within one
        // process share the path, so it is emptied before each.
        dir = fs::temp_directory_path() / ("armybattle_matchups_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Runs the tool with `args` (fixed strings of the test); the exit status.
    int Run(const std::string& args, std::string& err) {
        const fs::path errFile = dir / "err.txt";
        // The shell splits this line at spaces, so one args string can carry an option and its
        // value. Every run also gets --out, which lets a test check whether the tool wrote there.
        const std::string cmd = Tool().string() + " " + args + " --out " + (dir / "out").string() + " >" +
                                (dir / "out.txt").string() + " 2>" + errFile.string();
        // system returns a wait status, not the exit code: an exit with 2 comes back as 512 on
        // Linux, and WEXITSTATUS turns it into 2. Anything but a normal exit becomes -1.
        int status = std::system(cmd.c_str());
        std::ifstream in(errFile);
        std::stringstream ss;
        ss << in.rdbuf();
        err = ss.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // tool is started.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
};

TEST_F(MatchupsTest, BadInputIsRefusedWithStatusTwoAndNothingWritten) {
    // The object and the array are never closed, so this file can be read but not parsed, unlike
    // the missing one.
    Write("broken.json", "{\"MetaData\": [");
    // One row more than there are unit templates.
    std::string rows;
    // The rows are numbered 0 to 35, so the last one is the row 35 that the expected message
    // names.
    for (int i = 0; i < 36; ++i)
        rows += std::string(i ? "," : "") +
                "{\"CharacterName\":\"U\",\"CharacterAttributes\":[{\"UpgradeLevel\":0,\"Health\":10,"
                "\"Damage\":1,\"Speed\":1,\"CoinsPrice\":10}]}";
    Write("extra.json", "{\"MetaData\":[" + rows + "]}");
    // Apart from its price this row equals those above, so the negative price is what the tool has
    // to object to.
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
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the message begins with the tool's name.
        EXPECT_EQ(err.rfind("matchups: ", 0), 0u) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // The folder is not cleared between cases, so one that wrote output would make the later
        // cases fail here too.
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
    // The parts with a line break in them also pin the layout: the heading, then a line indented
    // by four spaces.
    for (const char* part : {"NAME\n    matchups - ", "SYNOPSIS\n    matchups [OPTIONS]", "EXIT STATUS",
                             "--content DIR", "--catalogue FILE", "--version"})
        EXPECT_NE(help.find(part), std::string::npos) << part << "\n" << help;
}

}  // namespace
