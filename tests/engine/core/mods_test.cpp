// Mods overlay the content folder file by file; what cannot be used is named
// and skipped, and nothing a mod holds reads a file outside its own folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "tests/support/scratch_dir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using Resources::ModReport;

// Each test runs on its own small content folder, with an empty place for mods beside it. The cash
// values differ from file to file, so a number read back tells which file it came from.
class ModsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        root = test_support::TestScratchDir("armybattle-mods");
        // Whatever the scratch folder still holds, say from a run that ended before TearDown,
        // would be loaded as further mods or levels and change the reports.
        fs::remove_all(root);
        content = root / "content";
        mods = root / "mods";
        Write(content / "Levels/Level_1.json", R"({"cash": 100})");
        Write(content / "Levels/Level_2.json", R"({"cash": 200})");
        Write(content / "Army/0/0.json", R"({"name": "Archer", "color": [0, 0, 1, 1]})");
        Write(content / "Consent/Terms.html", "<p>terms</p>");
        // This lies beside both content and mods, so neither folder reaches it by a plain path.
        // Reading 999 would mean a link had been followed out.
        Write(root / "outside.json", R"({"cash": 999})");
        Resources::SetContentDir(content.string());
    }
    void TearDown() override {
        // The mods and the content path belong to Resources, not to the fixture, so they outlast
        // it. Both go back before the folder they point into is deleted.
        Resources::ClearMods();
        Resources::SetContentDir(ARMYBATTLE_CONTENT_DIR);
        fs::remove_all(root);
    }
    static void Write(const fs::path& p, const std::string& text) {
        // An ofstream creates the file but not its folders, so the parents come first.
        fs::create_directories(p.parent_path());
        // The stream is a temporary: it closes at the end of this statement, so the whole text is
        // on disk before anything loads it.
        std::ofstream(p, std::ios::binary) << text;
    }
    // The result points into the given vector, so it holds only while that vector lives unchanged.
    // Null means no report has that name, which is how a refused mod folder shows.
    static const ModReport* Find(const std::vector<ModReport>& reports, const std::string& name) {
        for (const ModReport& r : reports)
            if (r.name == name) return &r;
        return nullptr;
    }
    // The two negative results keep failures apart: -2 when the level does not load, -1 when it
    // loads without a "cash" entry. No file written here uses either value.
    static double Cash(const std::string& level) {
        const Json* j = Resources::LoadJson(level);
        return j ? j->value("cash", -1.0) : -2.0;
    }
    fs::path root, content, mods;
};

// Of the files written, three have a twin in the content, one is new, and the editor's swap file
// must appear in none of the lists, not even as skipped.
TEST_F(ModsTest, AModReplacesAndAddsFilesAndTheReportSaysWhich) {
    Write(mods / "bigger/Levels/Level_1.json", R"({"cash": 5000})");
    Write(mods / "bigger/Levels/Level_21.json", R"({"cash": 21})");
    Write(mods / "bigger/Army/0/0.json", R"({"name": "Archer", "color": [1, 0, 1, 1]})");
    Write(mods / "bigger/Consent/Terms.html", "<p>modded</p>");
    Write(mods / "bigger/.notes.json.swp", "editor junk");

    std::vector<ModReport> reports = Resources::LoadMods(mods.string());
    ASSERT_EQ(reports.size(), 1u);
    // The list is expected in path order, not in the order written: Army comes first although
    // Level_1 was written before it.
    EXPECT_EQ(reports[0].overrides,
              (std::vector<std::string>{"Army/0/0.json", "Consent/Terms.html", "Levels/Level_1.json"}));
    EXPECT_EQ(reports[0].adds, std::vector<std::string>{"Levels/Level_21.json"});
    EXPECT_TRUE(reports[0].skipped.empty());

    EXPECT_EQ(Cash("Levels/Level_1"), 5000);
    EXPECT_EQ(Cash("Levels/Level_2"), 200) << "files the mod lacks come from the content";
    EXPECT_EQ(Cash("Levels/Level_21"), 21);
    EXPECT_EQ((*Resources::LoadJson("Army/0/0"))["color"][0], 1);
    EXPECT_EQ(Resources::LoadText("Consent/Terms.html").value_or(""), "<p>modded</p>");
    // Content and mod are listed as one folder: Level_1 is in both but appears once, and the names
    // come without ".json".
    std::vector<std::string> levels = Resources::List("Levels");
    EXPECT_EQ(levels, (std::vector<std::string>{"Levels/Level_1", "Levels/Level_2", "Levels/Level_21"}));

    std::vector<std::string> lines = Resources::ModReportLines(reports);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "Mods: bigger overrides Army/0/0.json, Consent/Terms.html, Levels/Level_1.json; adds "
              "Levels/Level_21.json");

    // Level_1 was read as 5000 above, so this also checks that a value loaded from the mod is not
    // kept once the mods are gone.
    Resources::ClearMods();
    EXPECT_EQ(Cash("Levels/Level_1"), 100) << "without mods the content's own file is read again";
    EXPECT_FALSE(Resources::Exists("Levels/Level_21"));
}

// Both mods replace the same file and the folder names set the order: b_second comes after
// a_first, so its 2 hides the 1.
TEST_F(ModsTest, ALaterModWinsOverAnEarlierOne) {
    Write(mods / "a_first/Levels/Level_1.json", R"({"cash": 1})");
    Write(mods / "b_second/Levels/Level_1.json", R"({"cash": 2})");
    Resources::LoadMods(mods.string());
    EXPECT_EQ(Cash("Levels/Level_1"), 2);
}

// Each unusable file is named with the reason; the content's own file stays in use.
TEST_F(ModsTest, BrokenFilesAreNamedAndSkipped) {
    struct Case {
        const char* file;
        const char* text;
        // Only the start of the reason, so that the report may add detail after it.
        const char* why;
    };
    const Case cases[] = {
        {"Levels/Level_1.json", R"({"cash": 5000,)", "not valid JSON"},
        {"Levels/Level_2.json", R"([1, 2, 3])", "it holds a list where the game's file holds an object"},
    };
    for (const Case& c : cases) Write(mods / "broken" / c.file, c.text);
    // The same mod also holds a good file, to show that skipping goes by file and not by mod.
    Write(mods / "broken/Army/0/0.json", R"({"name": "Archer", "color": [0, 1, 0, 1]})");

    // Without this, warnings from before the load would be collected with its own.
    Debug::ClearLog();
    std::vector<ModReport> reports = Resources::LoadMods(mods.string());
    std::vector<std::string> logged;
    for (const LogEntry& e : Debug::Entries())
        if (e.level == LogLevel::Warning) logged.push_back(e.text);

    const ModReport* r = Find(reports, "broken");
    ASSERT_NE(r, nullptr);
    // This must stop the test on a mismatch, since the loop below indexes skipped by the position
    // of each case. It also means cases must stand in the order the loader reports them.
    ASSERT_EQ(r->skipped.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Searching backwards from position 0 can match only there, so a result of 0 means "starts
        // with".
        EXPECT_EQ(r->skipped[i].rfind(std::string(cases[i].file) + ": " + cases[i].why, 0), 0u)
            << r->skipped[i];
        bool named = std::any_of(logged.begin(), logged.end(), [&](const std::string& l) {
            return l.find("broken/" + std::string(cases[i].file)) != std::string::npos &&
                   l.find("skipped") != std::string::npos;
        });
        EXPECT_TRUE(named) << cases[i].file;
    }
    EXPECT_EQ(Cash("Levels/Level_1"), 100);
    EXPECT_EQ(Cash("Levels/Level_2"), 200);
    EXPECT_EQ((*Resources::LoadJson("Army/0/0"))["color"][1], 1) << "the mod's good file still applies";
}

TEST_F(ModsTest, NothingOutsideAModFolderIsRead) {
    // A link inside a mod that leads out of it, and a mod folder that is a link elsewhere.
    fs::create_directories(mods / "sneaky/Levels");
    // Level_1 exists in the content with 100. Were this link followed, the level would read 999.
    fs::create_symlink(root / "outside.json", mods / "sneaky/Levels/Level_1.json");
    fs::create_directories(root / "elsewhere/Levels");
    Write(root / "elsewhere/Levels/Level_2.json", R"({"cash": 888})");
    fs::create_directory_symlink(root / "elsewhere", mods / "linked");
    // A link that stays inside its mod is fine.
    Write(mods / "tidy/shared/level.json", R"({"cash": 7})");
    fs::create_directories(mods / "tidy/Levels");
    fs::create_symlink(mods / "tidy/shared/level.json", mods / "tidy/Levels/Level_2.json");

    std::vector<ModReport> reports = Resources::LoadMods(mods.string());
    // The two refusals differ: a linked mod folder gets no report at all, while a mod with one bad
    // link is reported with that file skipped.
    EXPECT_EQ(Find(reports, "linked"), nullptr) << "a mod folder leading out of the mods folder is refused";
    const ModReport* sneaky = Find(reports, "sneaky");
    ASSERT_NE(sneaky, nullptr);
    ASSERT_EQ(sneaky->skipped.size(), 1u);
    EXPECT_NE(sneaky->skipped[0].find("leads out of its mod folder"), std::string::npos)
        << sneaky->skipped[0];
    EXPECT_EQ(Cash("Levels/Level_1"), 100);
    const ModReport* tidy = Find(reports, "tidy");
    ASSERT_NE(tidy, nullptr);
    // The message after << is evaluated only if the check fails, and then skipped has an element 0
    // to print.
    EXPECT_TRUE(tidy->skipped.empty()) << tidy->skipped[0];
    // 7 shows that the inner link was followed. 200 would mean it was ignored, and 888 that the
    // refused "linked" folder had been read.
    EXPECT_EQ(Cash("Levels/Level_2"), 7);
}

TEST_F(ModsTest, AMissingModsFolderIsNoMods) {
    EXPECT_TRUE(Resources::LoadMods((root / "none").string()).empty());
    EXPECT_TRUE(Resources::LoadMods("").empty());
    EXPECT_EQ(Cash("Levels/Level_1"), 100);
}

}  // namespace
}  // namespace engine
