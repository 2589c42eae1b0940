/*
 * Feeds argument lists to ParseLaunchOptions and checks the options, the refusals and the usage
 * text that come out. Parsing and filling in defaults are two steps: ResolveDefaults runs on
 * parsed options, because the default ad host depends on whether a script was given.
 */
#include "engine/host/launch_options.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// A wrong outcome is recorded with the parser's own message, but the test goes on and gets the
// options as they stand. With expectOk false the helper accepts a refusal instead.
LaunchOptions Parse(std::vector<std::string> args, bool expectOk = true) {
    LaunchOptions o;
    std::string error;
    EXPECT_EQ(ParseLaunchOptions(args, o, &error), expectOk) << error;
    return o;
}

TEST(LaunchOptionsTest, ReadsEveryOption) {
    // Both ways of giving a value are covered: as the next argument and, for --seconds=2.5, after
    // an equals sign. The channel goes in as "oppo" and has to come out in capitals.
    LaunchOptions o =
        Parse({"--headless", "--script", "run.txt",  "--data-dir",   "/tmp/d",    "--content", "c",
               "--seed",     "42",       "--fps",    "30",           "--channel", "oppo",      "--ad-host",
               "fail",       "--scene",  "GamePlay", "--online",     "--window",  "800x600",   "--units",
               "50",         "--frames", "100",      "--seconds=2.5"});
    EXPECT_TRUE(o.headless);
    EXPECT_TRUE(o.hasScript);
    EXPECT_EQ(o.script, "run.txt");
    EXPECT_EQ(o.dataDir, "/tmp/d");
    EXPECT_EQ(o.contentDir, "c");
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.fps, 30);
    EXPECT_FLOAT_EQ(o.FrameTime(), 1.0f / 30.0f);
    EXPECT_EQ(o.channel, "OPPO");
    EXPECT_EQ(o.adHost, "fail");
    EXPECT_EQ(o.scene, "GamePlay");
    EXPECT_TRUE(o.online);
    EXPECT_EQ(o.windowWidth, 800);
    EXPECT_EQ(o.windowHeight, 600);
    EXPECT_EQ(o.units, 50);
    EXPECT_EQ(o.frames, 100);
    EXPECT_DOUBLE_EQ(o.seconds, 2.5);
}

TEST(LaunchOptionsTest, AdHostDefaultsToSilentOnlyForScripts) {
    // A lone "-" has to be taken as the script's value, although it starts like an option.
    LaunchOptions script = Parse({"--script", "-"});
    ResolveDefaults(script);
    EXPECT_EQ(script.adHost, "silent");
    LaunchOptions play = Parse({});
    ResolveDefaults(play);
    EXPECT_EQ(play.adHost, "complete");
    // The chosen value differs from the script default on purpose: if ResolveDefaults overwrote an
    // explicit choice, this would come out as "silent".
    LaunchOptions chosen = Parse({"--script", "-", "--ad-host", "complete"});
    ResolveDefaults(chosen);
    EXPECT_EQ(chosen.adHost, "complete");
}

TEST(LaunchOptionsTest, RefusesBadOptionsAndValues) {
    // Numbers must be used up whole, so "12abc" fails, and must fit, so the 23-digit seed fails.
    // Some values are well formed but out of range, such as 1001 fps or a 10x10 window. NaN needs
    // its own check in a parser, since it compares false with every bound.
    const std::vector<std::vector<std::string>> bad = {
        {"--frobnicate"},
        {"-x"},
        {"stray"},
        {"--seed"},
        {"--seed", "-1"},
        {"--seed", "12abc"},
        {"--seed", "99999999999999999999999"},
        {"--fps", "0"},
        {"--fps", "1001"},
        {"--fps", "60.5"},
        {"--channel", "GOOGLE"},
        {"--ad-host", "maybe"},
        {"--window", "800"},
        {"--window", "800x"},
        {"--window", "10x10"},
        {"--units", "0"},
        {"--frames", "0"},
        {"--seconds", "nan"},
        {"--seconds", "-3"},
        {"--seconds", "inf"},
        {"--script", ""},
        {"--scene="},
        {"--headless=yes"},
    };
    for (const auto& args : bad) {
        LaunchOptions o;
        std::string error;
        EXPECT_FALSE(ParseLaunchOptions(args, o, &error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
}

TEST(LaunchOptionsTest, UsageNamesEveryOption) {
    // This is a plain substring search over a hand-kept list, so a new option is covered only once
    // its name is added here.
    std::string usage = LaunchUsage();
    for (const char* name :
         {"--help", "--headless", "--script", "--data-dir", "--content", "--seed", "--fps", "--channel",
          "--ad-host", "--scene", "--online", "--window", "--units", "--frames", "--seconds"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
}

}  // namespace
