// Keys are bound by their place on the keyboard; a player's bindings are
// stored settings, absent means the default, and no two keys share a place.
#include "engine/host/key_bindings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/log.h"
#include "engine/storage/paths.h"
#include "engine/storage/settings.h"
#include "tests/support/scratch_dir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// USB HID usages, as SDL's scancodes number them.
constexpr int kW = 26, kZ = 29, kA = 4, kQ = 20, kS = 22, kEscape = 41, kUp = 82, kKeypad1 = 89;

class KeyBindingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        dir = test_support::TestScratchDir("armybattle-keys");
        fs::remove_all(dir);
        Storage::SetDataDir(dir.string());
    }
    void TearDown() override {
        KeyBindings::SetNameSource(nullptr);
        Storage::SetDataDir("");
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(KeyBindingsTest, DefaultsFollowThePlaceNotTheLetter) {
    struct Case {
        int scancode;
        KeyCode key;
    };
    // On AZERTY the W place types "z" and the A place "q": the game still
    // reads them as forward and left.
    for (Case c : {Case{kW, KeyCode::W}, Case{kA, KeyCode::A}, Case{kQ, KeyCode::Q}, Case{kS, KeyCode::S},
                   Case{kEscape, KeyCode::Escape}, Case{kUp, KeyCode::UpArrow},
                   Case{kKeypad1, KeyCode::Alpha1}, Case{kZ, KeyCode::None}})
        EXPECT_EQ(KeyBindings::KeyFor(c.scancode), c.key) << c.scancode;
    EXPECT_TRUE(PlayerPrefs::All().empty()) << "defaults are not written";
}

TEST_F(KeyBindingsTest, ABindingIsStoredAndATakenPlaceSwaps) {
    ASSERT_TRUE(KeyBindings::Bind(KeyCode::W, kZ));
    EXPECT_EQ(KeyBindings::KeyFor(kZ), KeyCode::W);
    EXPECT_EQ(KeyBindings::KeyFor(kW), KeyCode::None);
    EXPECT_EQ(PlayerPrefs::GetInt("KeyBinding_W"), kZ);
    PlayerPrefs::Reload();
    EXPECT_EQ(KeyBindings::ScancodeFor(KeyCode::W), kZ) << "kept across a restart";

    // Forward onto the S place: back takes forward's old place.
    ASSERT_TRUE(KeyBindings::Bind(KeyCode::W, kS));
    EXPECT_EQ(KeyBindings::KeyFor(kS), KeyCode::W);
    EXPECT_EQ(KeyBindings::KeyFor(kZ), KeyCode::S);

    KeyBindings::ResetAll();
    EXPECT_EQ(KeyBindings::KeyFor(kW), KeyCode::W);
    EXPECT_EQ(KeyBindings::KeyFor(kS), KeyCode::S);
    EXPECT_FALSE(PlayerPrefs::HasKey("KeyBinding_W"));
}

TEST_F(KeyBindingsTest, TheBackKeyAndFixedKeysCannotBeTakenOrMoved) {
    EXPECT_FALSE(KeyBindings::Bind(KeyCode::W, kEscape));
    EXPECT_FALSE(KeyBindings::Bind(KeyCode::Escape, kZ));
    EXPECT_FALSE(KeyBindings::Bind(KeyCode::W, 0));
    EXPECT_FALSE(KeyBindings::Bind(KeyCode::W, 100000));
    EXPECT_EQ(KeyBindings::KeyFor(kEscape), KeyCode::Escape);
    // A hand-edited file cannot either: such values read as the default.
    for (int bad : {kEscape, -3, 0, 70000}) {
        PlayerPrefs::SetInt("KeyBinding_W", bad);
        EXPECT_EQ(KeyBindings::ScancodeFor(KeyCode::W), kW) << bad;
        EXPECT_EQ(KeyBindings::KeyFor(kEscape), KeyCode::Escape);
    }
}

TEST_F(KeyBindingsTest, NamesComeFromTheLayout) {
    EXPECT_EQ(KeyBindings::ScancodeName(kW), "W");
    // An AZERTY keymap names the W place "Z".
    KeyBindings::SetNameSource([](int scancode) -> std::string {
        if (scancode == kW) return "Z";
        if (scancode == kA) return "Q";
        return "";
    });
    EXPECT_EQ(KeyBindings::ScancodeName(kW), "Z");
    EXPECT_EQ(KeyBindings::ScancodeName(kA), "Q");
    EXPECT_EQ(KeyBindings::ScancodeName(kS), "S") << "the fallback names what the layout leaves out";
}

}  // namespace
}  // namespace engine
