// The start-up content check names each missing or malformed file once.
#include "app/content_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace fs = std::filesystem;

namespace {

// The expected line is matched as a prefix, so an entry ending in "(" leaves the parser's own
// message after it open.
struct ContentCase {
    const char* file;    // relative to the content folder
    const char* damage;  // "remove", or the new text of the file
    const char* line;    // the one line expected
};

class ContentCheckTest : public ::testing::Test {
protected:
    // The process id keeps test processes running at the same time out of each other's copy.
    fs::path copy = fs::temp_directory_path() / ("armybattle-content-" + std::to_string(::getpid()));
    // Tests damage files, so they work on a copy of the shipped content. A leftover folder is
    // removed first, because this form of fs::copy fails on files that already exist.
    void SetUp() override {
        engine::Debug::SetEcho(false);
        fs::remove_all(copy);
        fs::copy(ARMYBATTLE_CONTENT_DIR, copy, fs::copy_options::recursive);
        engine::Resources::SetContentDir(copy.string());
    }
    // The content folder is a process-wide setting; it is pointed back at the shipped content so
    // later tests don't look in the deleted copy.
    void TearDown() override {
        engine::Resources::SetContentDir(ARMYBATTLE_CONTENT_DIR);
        fs::remove_all(copy);
    }
};

TEST_F(ContentCheckTest, TheShippedContentPasses) {
    EXPECT_EQ(armybattle::CheckContent(), std::vector<std::string>{});
}

TEST_F(ContentCheckTest, EachBadFileIsNamedInOneLine) {
    const ContentCase cases[] = {
        {"GameMeta.json", "remove", "Content: GameMeta.json missing"},
        {"GameMeta.json", "{\"MetaData\": 3}", "Content: GameMeta.json malformed (no \"MetaData\" list)"},
        {"Consent/Links.json", "[\"https://example.com\"]",
         "Content: Consent/Links.json malformed (not a JSON object)"},
        {"Consent/Links.json", "{\"Facebook\": 7}",
         "Content: Consent/Links.json malformed (\"Facebook\" is not an address)"},
        {"Army/3/Icon/3.json", "remove", "Content: Army/3/Icon/3.json missing"},
        {"Army/12/12.json", "\x01\x02garbage", "Content: Army/12/12.json malformed ("},
        {"Levels/Level_4.json", "{\"Levels\": [", "Content: Levels/Level_4.json malformed ("},
        {"Ad/Req/OPPO/pau.json", "remove", "Content: Ad/Req/OPPO/pau.json missing"},
        {"Consent/VIVO/PrivacyPolicy.json", "", "Content: Consent/VIVO/PrivacyPolicy.json malformed ("},
        {"Army/Projectiles/Rock.json", "remove", "Content: Army/Projectiles/Rock.json missing"},
        {"Army/2/SlingStone.json", "remove", "Content: Army/2/SlingStone.json missing"},  // named by a unit
        {"UI/ArmyLost.json", "remove", "Content: UI/ArmyLost.json missing"},
        {"UI/Labels.json", "remove", "Content: UI/Labels.json missing"},
        {"UI/Place.json", "remove", "Content: UI/Place.json missing"},
        {"UI/Remove.json", "remove", "Content: UI/Remove.json missing"},
        {"UI/TimeUp.json", "[1, 2", "Content: UI/TimeUp.json malformed ("},
        {"Fields/Meadow.json", "remove", "Content: Fields/Meadow.json missing"},
        {"Fields/Hills.json", "remove", "Content: Fields/Hills.json missing"},  // named by a level
    };
    // Each round saves one file's bytes, damages the file, runs the check and restores it.
    // Starting from intact content is what lets every case demand exactly one line.
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.file);
        fs::path file = copy / c.file;
        std::string before;
        {
            // The inner block closes the file before it is removed or rewritten.
            std::ifstream in(file, std::ios::binary);
            before.assign(std::istreambuf_iterator<char>(in), {});
        }
        if (std::string(c.damage) == "remove")
            fs::remove(file);
        else
            std::ofstream(file, std::ios::binary | std::ios::trunc) << c.damage;
        // Empties the log so that the count below covers this case alone.
        engine::Debug::ClearLog();
        std::vector<std::string> lines = armybattle::CheckContent();
        // Has to be an ASSERT, since the next check reads lines[0]. Leaving early skips the
        // restore, but TearDown deletes the whole copy.
        ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines[0] + " ...");
        EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
        EXPECT_EQ(engine::Debug::Count(c.file), 1) << "one log line";
        // Opening for output also creates the file again after a "remove" case.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << before;
    }
}

// Without a catalogue the unit folders that exist are still checked.
TEST_F(ContentCheckTest, AMissingCatalogueStillLetsTheUnitFilesBeChecked) {
    fs::remove(copy / "GameMeta.json");
    fs::remove(copy / "Army/30/Icon/30.json");
    std::vector<std::string> lines = armybattle::CheckContent();
    // The exact list is compared: the catalogue comes first, the icon of unit 30 is still found,
    // and no further line may appear.
    EXPECT_EQ(lines, (std::vector<std::string>{"Content: GameMeta.json missing",
                                               "Content: Army/30/Icon/30.json missing"}));
}

}  // namespace
