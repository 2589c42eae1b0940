// Where an installed, copied or source-built game finds its content.
#include "app/content_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace armybattle;

namespace {
// A throwaway install folder named by process id, cleared before use as well as after, so remains
// of an interrupted run can't count as content.
struct Tree {
    fs::path root = fs::temp_directory_path() / ("armybattle-content-location-" + std::to_string(::getpid()));
    Tree() {
        fs::remove_all(root);
        fs::create_directories(root / "games");
    }
    ~Tree() {
        std::error_code ec;
        // The error_code form reports failure without throwing; an exception leaving a destructor
        // would end the test program.
        fs::remove_all(root, ec);
    }
    // A GameMeta.json holding an empty list is enough for the search to accept a folder.
    void Content(const fs::path& dir) {
        fs::create_directories(dir);
        std::ofstream(dir / "GameMeta.json") << "[]";
    }
};
}  // namespace

TEST(ContentLocation, BesideTheExecutableFirstThenTheInstallPrefix) {
    Tree t;
    const std::string exeDir = (t.root / "games").string();
    // Neither yet: the build's own source content is the last resort.
    EXPECT_EQ(FindContentDir(exeDir), ARMYBATTLE_CONTENT_DIR);

    // Folders are added from lowest to highest priority and none is removed, so each new one has
    // to win over those already there.
    t.Content(t.root / "share" / "armybattle");
    EXPECT_EQ(FindContentDir(exeDir), (t.root / "share" / "armybattle").string());

    t.Content(t.root / "games" / "content");
    EXPECT_EQ(FindContentDir(exeDir), (t.root / "games" / "content").string());
}

TEST(ContentLocation, AFolderWithoutTheCatalogueHoldsNoContent) {
    Tree t;
    fs::create_directories(t.root / "games" / "content" / "Levels");
    EXPECT_FALSE(HoldsContent((t.root / "games" / "content").string()));
    EXPECT_FALSE(HoldsContent(""));
    EXPECT_TRUE(HoldsContent(ARMYBATTLE_CONTENT_DIR));
    // This folder was just refused as content, yet it still leads the list: candidates are places
    // to try, not places that passed.
    EXPECT_EQ(ContentCandidates((t.root / "games").string()).front(),
              (t.root / "games" / "content").string());
}

TEST(ContentLocation, TheRunningTestKnowsItsOwnFolder) {
    EXPECT_TRUE(fs::is_directory(ExecutableDir()));
}
