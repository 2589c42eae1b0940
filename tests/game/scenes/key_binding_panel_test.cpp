// The settings' keys panel in the main menu: a click waits for the next key,
// the press moves the binding and the button names the new key; defaults come
// back with one button, and the UI scale stays within 80-150 %.
#include "game/scenes/key_binding_panel.h"

#include "engine/core/ui_scale.h"
#include "engine/host/key_bindings.h"
#include "engine/host/ui_scale.h"
#include "engine/ui/graphic.h"
#include "frontend_fixture.h"

namespace frontend_test {
namespace {

constexpr int kW = 26, kZ = 29;  // USB HID usages

class KeyBindingPanelTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        Open("MainMenu");
        Tap("TongYiBtn");
        Step();
        ASSERT_TRUE(Tap("SettingsBtn"));
        Step();
        ASSERT_TRUE(Tap("KeysBtn"));
        Step();
        ASSERT_TRUE(Shown("KeyBindings"));
    }
    void TearDown() override {
        engine::UiScaleFactor() = 1.0f;
        FrontEndTest::TearDown();
    }
    static std::string ButtonText(const std::string& name) {
        engine::GameObject* g = engine::GameObject::Find(name);
        auto* t = g ? g->GetComponentInChildren<engine::Text>(true) : nullptr;
        return t ? t->text : "<none>";
    }
};

TEST_F(KeyBindingPanelTest, ClickThenPressMovesTheKey) {
    EXPECT_EQ(ButtonText("Key_W"), "W");
    ASSERT_TRUE(Tap("Key_W"));
    Step();
    EXPECT_EQ(ButtonText("Key_W"), "请按新按键…");
    engine::KeyBindings::NotePressed(kZ);
    Step();
    EXPECT_EQ(engine::KeyBindings::KeyFor(kZ), engine::KeyCode::W);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("KeyBinding_W"), kZ);
    EXPECT_EQ(ButtonText("Key_W"), "Z");

    ASSERT_TRUE(Tap("KeysDefaultBtn"));
    Step();
    EXPECT_EQ(engine::KeyBindings::KeyFor(kW), engine::KeyCode::W);
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("KeyBinding_W"));
    EXPECT_EQ(ButtonText("Key_W"), "W");
}

TEST_F(KeyBindingPanelTest, ABackPressWhileWaitingMovesNothing) {
    ASSERT_TRUE(Tap("Key_S"));
    Step();
    engine::KeyBindings::NotePressed(41);  // Escape's place
    Step();
    EXPECT_EQ(engine::KeyBindings::ScancodeFor(engine::KeyCode::S), 22);
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("KeyBinding_S"));
}

TEST_F(KeyBindingPanelTest, UiScaleStepsWithinItsRange) {
    for (int i = 0; i < 10; ++i) Tap("UiScaleUp");
    Step();
    EXPECT_EQ(engine::UiScale::Percent(), 150);
    EXPECT_EQ(ButtonText("UiScaleValue"), "150%");
    EXPECT_FLOAT_EQ(engine::UiScaleFactor(), 1.5f);
    for (int i = 0; i < 10; ++i) Tap("UiScaleDown");
    Step();
    EXPECT_EQ(engine::UiScale::Percent(), 80);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("UIScale"), 80);
    engine::PlayerPrefs::SetInt("UIScale", 1000);  // edited by hand
    EXPECT_EQ(engine::UiScale::Percent(), 150);
}

}  // namespace
}  // namespace frontend_test
