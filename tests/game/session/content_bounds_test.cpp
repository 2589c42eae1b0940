// The catalogue read within sane limits: a bad value is named with its file
// and field, and either clamped or left at its default, as the line says.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/core/json.h"
#include "engine/core/log.h"
#include "game/session/game_meta.h"

using engine::Json;
using game::GameMeta;

namespace {
// Wraps one attribute object as the single upgrade level of a row, so messages about it name
// CharacterAttributes[0].
Json Row(const Json& attribute) {
    return Json{
        {"CharacterName", "Archer"}, {"CharacterType", 0}, {"CharacterAttributes", Json::array({attribute})}};
}
}  // namespace

TEST(CatalogueBounds, BadValuesAreNamedAndClampedOrKept) {
    // These tests have no fixture, so each one silences and clears the shared log itself.
    engine::Debug::SetEcho(false);
    struct Case {
        Json row;
        const char* line;  // the one line expected, from its start
        float health, speed;
        int type;
    };
    // A bad field must not spoil its neighbours: with Health "lots", Health stays 0 but Speed is
    // still read as 6. Too large a number is pulled to the limit (1e9 becomes 100), one below the
    // range ends at 0, and an unknown type such as 9 falls back to 0.
    const Case cases[] = {
        {Row({{"Health", 60}, {"Speed", 1e9}}),
         "Content: GameMeta.json: MetaData[0].CharacterAttributes[0].Speed (1000000000.0) is out of 0 to "
         "100; "
         "clamped to 100",
         60, 100, 0},
        {Row({{"Health", "lots"}, {"Speed", 6}}),
         "Content: GameMeta.json: MetaData[0].CharacterAttributes[0].Health (\"lots\") is not a number; 0 "
         "kept",
         0, 6, 0},
        {Row({{"Health", -5}}),
         "Content: GameMeta.json: MetaData[0].CharacterAttributes[0].Health (-5) is out of", 0, 0, 0},
        {Json{{"CharacterType", 9}},
         "Content: GameMeta.json: MetaData[0].CharacterType (9) is not one of 0 to 5; left at its default", 0,
         0, 0},
        {Json{{"CharacterName", 7}}, "Content: GameMeta.json: MetaData[0].CharacterName (7) is not a string",
         0, 0, 0},
        {Json{{"CharacterAttributes", 3}},
         "Content: GameMeta.json: MetaData[0].CharacterAttributes is not a list", 0, 0, 0},
        {Json::array(), "Content: GameMeta.json: MetaData[0] is not an object", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Cleared for each row, or the count of one below would include the lines of earlier rows.
        engine::Debug::ClearLog();
        GameMeta meta = GameMeta::FromJson(Json{{"MetaData", Json::array({c.row})}});
        ASSERT_EQ(meta.MetaData.size(), 1u) << "a bad row keeps its place";
        // The count uses only the common prefix, so a second complaint of any wording about the
        // same row fails here; the next check tells which complaint it was.
        EXPECT_EQ(engine::Debug::Count("Content: GameMeta.json: "), 1);
        EXPECT_TRUE(engine::Debug::Contains(c.line));
        const auto& attrs = meta.MetaData[0].CharacterAttributes;
        // Rows that carry no attributes leave this list empty, and then only the type is compared.
        if (!attrs.empty()) {
            EXPECT_EQ(attrs[0].Health, c.health);
            EXPECT_EQ(attrs[0].Speed, c.speed);
        }
        EXPECT_EQ(static_cast<int>(meta.MetaData[0].CharacterType), c.type);
    }
}

TEST(CatalogueBounds, AHugeCatalogueIsSkippedAndExtraUpgradeLevelsDropped) {
    engine::Debug::SetEcho(false);
    engine::Debug::ClearLog();
    // A bare list, not an object with a MetaData key: it is taken as the rows themselves, and its
    // size alone gets it refused.
    Json numbers = Json::array();
    for (int i = 0; i < 1000000; ++i) numbers.push_back(i);
    EXPECT_TRUE(GameMeta::FromJson(numbers).MetaData.empty());
    EXPECT_TRUE(engine::Debug::Contains(
        "Content: GameMeta.json: MetaData has 1000000 rows, more than 1000; the file is skipped"));

    // Nine levels, of which indexes 0 to 4 are kept. Unlike too many rows, too many levels cost
    // only the surplus.
    Json attrs = Json::array();
    for (int i = 0; i < 9; ++i) attrs.push_back({{"Health", 10 + i}});
    GameMeta meta =
        GameMeta::FromJson(Json{{"MetaData", Json::array({Json{{"CharacterAttributes", attrs}}})}});
    ASSERT_EQ(meta.MetaData.size(), 1u);
    EXPECT_EQ(meta.MetaData[0].CharacterAttributes.size(), 5u);
    EXPECT_TRUE(engine::Debug::Contains("CharacterAttributes has 9 upgrade levels; the first 5 are read"));
}

TEST(CatalogueBounds, TheShippedCatalogueReadsWithoutAComplaint) {
    engine::Debug::SetEcho(false);
    engine::Debug::ClearLog();
    std::ifstream in(std::string(ARMYBATTLE_CONTENT_DIR) + "/GameMeta.json");
    std::string text{std::istreambuf_iterator<char>(in), {}};
    Json doc;
    ASSERT_TRUE(engine::ParseJson(text, doc));
    // An exact count, so adding or removing a shipped row means changing this number too.
    EXPECT_EQ(GameMeta::FromJson(doc).MetaData.size(), 35u);
    EXPECT_FALSE(engine::Debug::Contains("Content:"));
}
