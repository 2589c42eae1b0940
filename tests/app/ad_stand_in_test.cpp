// A build without an ad channel has no SDK to show an ad, so the desktop host
// draws no stand-in there; the game still makes its calls. The ad channels and
// the testers' harness keep their stand-ins.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/json.h"
#include "tests/app/run_binary.h"

using namespace apptest;
using engine::Json;

namespace {

TEST(AdStandIns, OnlyAnAdChannelOrTheTestHarnessDrawsThem) {
    ASSERT_TRUE(fs::exists(BinaryPath())) << "build the armybattle target first: " << BinaryPath();
    struct Case {
        std::vector<std::string> args;
        bool banner;
    };
    const Case cases[] = {
        {{}, false},
        {{"--channel", "NONE"}, false},
        {{"--channel", "NONE", "--test-ads"}, true},
        {{"--channel", "OPPO"}, true},
        {{"--channel", "VIVO"}, true},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += a + " ";
        SCOPED_TRACE(name);
        TempDir tmp;
        fs::path script = tmp.path() / "script.txt";
        std::ofstream(script) << "step 120\ndump host\n";
        std::vector<std::string> args = {"--headless",   "--data-dir", (tmp.path() / "data").string(),
                                         "--ad-host",    "complete",   "--script",
                                         script.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = RunBinary(args, tmp);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> lines = Lines(r.out);
        ASSERT_FALSE(lines.empty());
        Json host;
        ASSERT_TRUE(engine::ParseJson(lines.back(), host)) << lines.back();
        int bannerCalls = 0;
        for (const Json& call : host["calls"]) bannerCalls += call["method"] == "showWaterFallBannerAd";
        EXPECT_GT(bannerCalls, 0) << "the menu asks for its banner in every build";
        EXPECT_EQ(host["banner"], c.banner);
        EXPECT_FALSE(host["showingAd"]);
    }
}

}  // namespace
