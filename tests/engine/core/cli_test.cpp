// The shared command-line reader: strict numbers, errors that name the option
// and the value, and the one help layout.
#include "engine/core/cli.h"

#include <gtest/gtest.h>

namespace {

namespace cli = engine::cli;

// Where the parsed options land. The initial values are what an option that was not given leaves
// in place.
struct Values {
    bool flag = false;
    int count = 5;
    uint64_t seed = 1;
    double seconds = -1;
    std::vector<int> list;
    std::string text, choice = "b";
};

// A small tool with one option of each kind.
struct Tool {
    // The first line of the description becomes the NAME line of the help, and the rest becomes
    // its DESCRIPTION section.
    CLI::App app{"does a small thing\nAt some length.", "tool"};
    Values v;
    Tool() {
        cli::Flag(app, "--flag", v.flag, "a switch");
        cli::Integer(app, "--count", v.count, 1, 100, "a count");
        cli::Integer<uint64_t>(app, "--seed", v.seed, 0, UINT64_MAX, "a seed");
        // The lower end is open here: 0 itself is refused, and the error says "above 0 to 60".
        cli::Real(app, "--seconds", v.seconds, 0, 60, "a time", true);
        cli::IntegerList(app, "--list", v.list, 0, 4, "a list");
        cli::Text(app, "--text", v.text, "a text", "FILE");
        // Case is ignored on input but the listed spelling is stored, so "a" arrives as "A".
        cli::Choice(app, "--choice", v.choice, {"A", "B"}, "a choice", true);
        app.footer("0  done\n2  a bad command line");
    }
    // Returns what ParseInto returns: -1 when the arguments were read and the program should go
    // on, 0 when help or version was asked for, 2 for a bad command line. The help text is
    // dropped, so tests that need it call ParseInto themselves.
    int Run(std::vector<std::string> args, std::string& error) {
        std::string help;
        return cli::ParseInto(app, std::move(args), error, help);
    }
};

TEST(CliTest, ReadsEveryKindAndTheLastOfARepeat) {
    Tool t;
    std::string error;
    // The count is given twice, once as a separate word and once with an equals sign, and the
    // later 7 wins. The seed is 2^64-1, the top of its range, which a signed or floating-point
    // step on the way would spoil. A lone "-" is taken as the value of --text, not as an option.
    ASSERT_EQ(t.Run({"--flag", "--count", "010", "--count=7", "--seed", "18446744073709551615",
                     "--seconds=2.5", "--list", "0,4,2", "--text", "-", "--choice", "a"},
                    error),
              -1)
        << error;
    EXPECT_TRUE(t.v.flag);
    EXPECT_EQ(t.v.count, 7);
    EXPECT_EQ(t.v.seed, UINT64_MAX);
    EXPECT_DOUBLE_EQ(t.v.seconds, 2.5);
    EXPECT_EQ(t.v.list, (std::vector<int>{0, 4, 2}));
    EXPECT_EQ(t.v.text, "-");
    EXPECT_EQ(t.v.choice, "A");

    Tool decimal;
    // Read as octal, 010 would give 8. The same Tool then parses again, and the second count
    // replaces the first.
    ASSERT_EQ(decimal.Run({"--count", "010"}, error), -1) << error;
    EXPECT_EQ(decimal.v.count, 10);  // decimal, not octal
    ASSERT_EQ(decimal.Run({"--count", "+12"}, error), -1) << error;
    EXPECT_EQ(decimal.v.count, 12);
}

TEST(CliTest, RefusesBadInputNamingWhatIsWrong) {
    // The message is only a piece that the error must contain, so a case can check the option's
    // name alone or the whole hint about the range.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The values 0 and 101 sit just outside the range 1 to 100, and 5 just outside the list's 0 to
    // 4. Inputs such as "0x10", "5.5" and " 5" are ones a lenient reader would accept in whole or
    // in part. "nan" needs a refusal of its own, because it compares false with both bounds and so
    // is neither too small nor too large.
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus=1"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"stray"}, "unexpected argument \"stray\""},
        {{"--count"}, "--count"},
        {{"--count", "0"}, "--count: bad value \"0\" (a whole number from 1 to 100)"},
        {{"--count", "101"}, "--count: bad value \"101\""},
        {{"--count", "0x10"}, "--count: bad value \"0x10\""},
        {{"--count", "5.5"}, "--count: bad value \"5.5\""},
        {{"--count", "-3"}, "--count: bad value \"-3\""},
        {{"--count", "+-3"}, "--count: bad value \"+-3\""},
        {{"--count", "+"}, "--count: bad value \"+\""},
        {{"--count", " 5"}, "--count: bad value \" 5\""},
        {{"--seed", "-1"}, "--seed: bad value \"-1\""},  // no wrap to 2^64-1
        {{"--seed", "99999999999999999999999"}, "--seed: bad value"},
        {{"--seconds", "0"}, "--seconds: bad value \"0\" (a number above 0 to 60)"},
        {{"--seconds", "nan"}, "--seconds: bad value \"nan\""},
        {{"--seconds", "inf"}, "--seconds: bad value \"inf\""},
        {{"--list", "1,,2"}, "--list: bad value \"1,,2\""},
        {{"--list", "5"}, "--list: bad value \"5\""},
        {{"--list", ""}, "--list: bad value \"\""},
        {{"--text="}, "--text"},
        {{"--choice", "c"}, "--choice: bad value \"c\" (A or B)"},
        {{"--flag=yes"}, "--flag takes no value"},
    };
    for (const Case& c : cases) {
        // A new Tool for each case, so no values or parse state carry over from the one before.
        Tool t;
        std::string error;
        EXPECT_EQ(t.Run(c.args, error), 2) << c.args[0];
        EXPECT_NE(error.find(c.message), std::string::npos) << c.args[0] << ": " << error;
    }
}

TEST(CliTest, HelpIsAManualPageAndVersionNamesTheProgram) {
    Tool t;
    std::string error, help;
    ASSERT_EQ(cli::ParseInto(t.app, {"--count", "3", "--help"}, error, help), 0);
    const std::vector<std::string> sections = {"NAME\n    tool - does a small thing\n",
                                               "SYNOPSIS\n    tool [OPTIONS]\n",
                                               "DESCRIPTION\n    At some length.\n", "OPTIONS\n",
                                               "EXIT STATUS\n    0  done\n    2  a bad command line\n"};
    // Each search starts where the previous section was found, so a section that is present but
    // too early is reported as missing.
    size_t at = 0;
    for (const std::string& s : sections) {
        size_t found = help.find(s, at);
        ASSERT_NE(found, std::string::npos) << s << "\n" << help;
        at = found;  // in this order
    }
    // The word after each option is its placeholder: N for a whole number, and FILE as given to
    // cli::Text in the Tool constructor.
    for (const char* option : {"--help", "--version", "--count N", "--text FILE", "--list N,N,.."})
        EXPECT_NE(help.find(option), std::string::npos) << option;

    Tool v;
    ASSERT_EQ(cli::ParseInto(v.app, {"--version"}, error, help), 0);
    EXPECT_EQ(help, "tool " ARMYBATTLE_VERSION "\n");
}

TEST(CliTest, ErrorsEndWithTheSynopsis) {
    Tool t;
    // ErrorText is called directly here, without a parse, so the app is prepared by hand first.
    cli::Prepare(t.app);
    EXPECT_EQ(cli::ErrorText(t.app, "unknown option --x"),
              "tool: unknown option --x\nusage: tool [OPTIONS]\nRun 'tool --help' for the options.\n");
}

}  // namespace
