// Levels read within sane limits: a unit placed absurdly far (which stalled
// the spawner's ground tests) is left out and named, counts are capped, and
// the shipped levels read without a complaint.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "game/scenes/gameplay_scene.h"

using engine::Json;

namespace {
// Only the position varies between cases, so a unit left out was left out because of it.
Json Unit(const Json& position) {
    return Json{{"id", 7}, {"upgrade", 0}, {"position", position}};
}
}  // namespace

TEST(LevelBounds, FarOrBadPositionsLeaveTheUnitOutByName) {
    engine::Debug::SetEcho(false);
    struct Case {
        Json position;
        bool kept;
    };
    // The second row and the z of -600 bracket the horizontal limit: 499 is kept, 600 is not.
    // 2147483648 is 2^31, one more than a 32-bit int holds. The last two rows are malformed rather
    // than far: one number short, and not a list at all.
    const Case cases[] = {
        {Json::array({-14.0, 0, -1.5}), true},
        {Json::array({499, 99, -499}), true},
        {Json::array({1e9, 0, -1.5}), false},
        {Json::array({2147483648.0, 0, 0}), false},
        {Json::array({0, -1e6, 0}), false},
        {Json::array({0, 0, 1e39}), false},  // no float holds it
        {Json{{"x", 3}, {"z", -600}}, false},
        {Json::array({1, 2}), false},
        {"far", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(engine::DumpJson(c.position));
        engine::Debug::ClearLog();
        Json doc = {{"cash", 100}, {"teamB", Json::array({Unit(c.position)})}};
        game::LevelContent level = game::LevelContentFromJson(doc, 1);
        EXPECT_EQ(level.teamB.size(), c.kept ? 1u : 0u);
        // The complaint must appear exactly when the unit is dropped, so neither a silent loss nor
        // a false alarm passes. The 1 given to LevelContentFromJson is what puts Level_1.json in
        // the text.
        EXPECT_EQ(engine::Debug::Contains("Content: Levels/Level_1.json: teamB[0].position ("), !c.kept);
    }
}

TEST(LevelBounds, CountsAndAmountsAreCappedAndSaySo) {
    engine::Debug::SetEcho(false);
    engine::Debug::ClearLog();
    Json rewards = Json::array();
    for (int i = 0; i < 5000; ++i) rewards.push_back({{"MinTime", 0}, {"MaxTime", 100}});
    // Each field breaks a different rule. The cash of 1e12 does not fit a 32-bit int, so the
    // expected 100000000 also shows that it is clamped and not wrapped. The text in minutes cannot
    // be clamped, so only its complaint is checked below.
    Json doc = {{"cash", 1e12},
                {"unitCap", 100000},
                {"rewardLevels", rewards},
                {"minutes", "ten"},
                {"teamB", Json::array()}};
    game::LevelContent level = game::LevelContentFromJson(doc, 3);
    EXPECT_EQ(level.cash, 100000000);
    EXPECT_EQ(level.unitCap, 200);
    EXPECT_EQ(level.rewardLevels.size(), 100u);
    for (const char* line :
         {"Content: Levels/Level_3.json: cash (1000000000000.0) is out of 0 to 100000000; "
          "clamped to 100000000",
          "Content: Levels/Level_3.json: unitCap (100000) is out of 0 to 200; clamped to 200",
          "Content: Levels/Level_3.json: rewardLevels has 5000 entries; the first 100 are read",
          "Content: Levels/Level_3.json: minutes (\"ten\") is not a whole number"})
        EXPECT_TRUE(engine::Debug::Contains(line)) << line;
}

TEST(LevelBounds, TheShippedLevelsReadWithoutAComplaint) {
    engine::Debug::SetEcho(false);
    engine::Debug::ClearLog();
    engine::Resources::SetContentDir(ARMYBATTLE_CONTENT_DIR);
    game::LevelSetContent set = game::LoadLevelSetContent();
    // Levels are numbered from 1, and PlayableLevels is itself a valid number, hence the inclusive
    // bound. A level without opponents counts as a failure too.
    for (int n = 1; n <= set.PlayableLevels; ++n) EXPECT_FALSE(game::LoadLevelContent(n).teamB.empty()) << n;
    // Only messages with this prefix count; other log lines do not fail the test.
    EXPECT_FALSE(engine::Debug::Contains("Content:"));
}
