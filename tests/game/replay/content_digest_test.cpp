// A battle record names the content it was played with; a mod that changes a
// level or a unit is other content, so the digest must change with it.
#include "game/replay/content_digest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the content is read.
    std::ofstream(p) << text;
}

TEST(ContentDigest, ModsThatChangeABattleChangeTheDigest) {
    engine::Debug::SetEcho(false);
    const fs::path root = test_support::TestScratchDir("armybattle-digest");
    fs::remove_all(root);
    Write(root / "content/GameMeta.json", R"({"rows": []})");
    Write(root / "content/Levels/Level_1.json", R"({"cash": 100})");
    Write(root / "content/UI/Look.json", R"({"colour": 1})");
    engine::Resources::SetContentDir((root / "content").string());
    const std::string base = game::ContentDigest((root / "content").string());
    EXPECT_EQ(game::CurrentContentDigest(), base) << "no mods: the content's own digest";

    struct Case {
        const char* file;
        bool changesBattles;
    };
    // Level_1 is replaced, while Level_9 and the unit file are additions the content lacks; all
    // three count. The look of the UI does not affect a battle and must leave the digest alone.
    for (Case c : {Case{"Levels/Level_1.json", true}, Case{"Levels/Level_9.json", true},
                   Case{"Army/3/3.json", true}, Case{"UI/Look.json", false}}) {
        SCOPED_TRACE(c.file);
        // One mod file at a time, or a change from an earlier case would hide a later one.
        fs::remove_all(root / "mods");
        Write(root / "mods/m" / c.file, R"({"cash": 5000, "colour": 2})");
        engine::Resources::LoadMods((root / "mods").string(), false);
        EXPECT_EQ(game::CurrentContentDigest() != base, c.changesBattles);
    }
    engine::Resources::ClearMods();
    EXPECT_EQ(game::CurrentContentDigest(), base);
    // The content folder is set for the whole process, so tests that run later need the real one
    // back.
    engine::Resources::SetContentDir(ARMYBATTLE_CONTENT_DIR);
    fs::remove_all(root);
}

}  // namespace
