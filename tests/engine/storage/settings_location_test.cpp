// Without a given data folder the stored settings live in the XDG config
// folder; a file left in the data folder by an older version moves there once.
// With a given data folder everything stays in it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/core/log.h"
#include "engine/storage/paths.h"
#include "engine/storage/settings.h"
#include "tests/support/scratch_dir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Runs with both XDG folders pointed into a scratch tree, so the settings a test stores land there
// and not in the real home.
class SettingsLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        root = test_support::TestScratchDir("armybattle-settings-location");
        fs::remove_all(root);
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* v = std::getenv(name);
            // nullopt marks a variable that was not set at all, so TearDown can unset it again
            // instead of leaving it empty.
            saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        // The empty string stands for no given data folder, which puts the XDG variables in
        // charge; a folder left by an earlier test would hide them.
        Storage::SetDataDir("");
    }
    void TearDown() override {
        for (auto& [name, value] : saved)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        Storage::SetDataDir("");
        fs::remove_all(root);
    }
    static void Write(const fs::path& p, const std::string& text) {
        // ofstream creates no missing folders, and the temporary stream closes at the end of its
        // statement, so the text is written out before the caller goes on.
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    static std::string Read(const fs::path& p) {
        // A file that cannot be opened reads as an empty string, so a failed move shows up as a
        // missing key in the caller's check.
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path OldFile() const { return root / "data/armybattle/settings.json"; }
    fs::path NewFile() const { return root / "config/armybattle/settings.json"; }
    fs::path root;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(SettingsLocationTest, NewSettingsGoToTheConfigFolder) {
    EXPECT_EQ(Storage::ResolveSettingsDir(), (root / "config/armybattle").string());
    PlayerPrefs::SetInt("Quality", 2);
    EXPECT_TRUE(fs::exists(NewFile()));
    EXPECT_FALSE(fs::exists(OldFile()));
}

TEST_F(SettingsLocationTest, TheOldFileMovesOnceAndKeepsItsValues) {
    Write(OldFile(), R"({"Quality": 1, "MusicVolume": 40})");
    // The old file was written behind the back of the settings already loaded; without the reload
    // the test could read values from before it.
    PlayerPrefs::Reload();
    EXPECT_EQ(PlayerPrefs::GetInt("MusicVolume"), 40);
    EXPECT_FALSE(fs::exists(OldFile())) << "moved, not copied";
    EXPECT_NE(Read(NewFile()).find("\"MusicVolume\""), std::string::npos);

    // A later stray file in the old place does not replace the settings in use.
    Write(OldFile(), R"({"MusicVolume": 5})");
    // The new file exists by now, so its 40 wins over the stray 5.
    PlayerPrefs::Reload();
    EXPECT_EQ(PlayerPrefs::GetInt("MusicVolume"), 40);
    EXPECT_TRUE(fs::exists(OldFile())) << "left alone";
}

TEST_F(SettingsLocationTest, AGivenDataFolderKeepsTheSettings) {
    fs::path given = root / "given";
    Storage::SetDataDir(given.string());
    EXPECT_EQ(Storage::ResolveSettingsDir(), given.string());
    PlayerPrefs::SetInt("Quality", 2);
    EXPECT_TRUE(fs::exists(given / "settings.json"));
    EXPECT_FALSE(fs::exists(NewFile()));
}

TEST_F(SettingsLocationTest, ARelativeConfigHomeIsIgnored) {
    // XDG paths have to be absolute, so a relative value counts as unset and the answer falls back
    // to .config under HOME.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(Storage::ResolveSettingsDir(), (fs::path(home) / ".config/armybattle").string());
}

}  // namespace
}  // namespace engine
