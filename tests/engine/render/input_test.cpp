// Window events to the engine's Input: the pointer's y flip, keys to the
// cameras' axes, the right-drag look, and the on-screen sticks that must not
// place units while they are dragged.
#include "engine/core/input.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/input_bridge.h"

namespace engine {
namespace {

class InputBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        Engine::Get().Reset();
        Input::Reset();
        bridge.SetScreen(800, 600);
    }
    void TearDown() override { Input::Reset(); }
    void Frame() {
        bridge.ApplyAxes();
        Input::BeginFrame();
    }
    InputBridge bridge;
};

TEST_F(InputBridgeTest, PointerIsFlippedToBottomLeftOrigin) {
    bridge.PointerButton(0, true, 100, 50);
    Frame();
    EXPECT_EQ(Input::mousePosition().x, 100);
    EXPECT_EQ(Input::mousePosition().y, 550);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    // Held for several frames: touch-and-hold keeps the button held.
    Frame();
    Frame();
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    bridge.PointerButton(0, false, 100, 50);
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
}

TEST_F(InputBridgeTest, KeysFeedBothCameraAxesAndTheDolly) {
    struct Case {
        KeyCode key;
        const char* axis;
        float value;
    } cases[] = {{KeyCode::W, "Vertical", 1},
                 {KeyCode::S, "Vertical", -1},
                 {KeyCode::UpArrow, "Vertical 1", 1},
                 {KeyCode::D, "Horizontal", 1},
                 {KeyCode::LeftArrow, "Horizontal 1", -1},
                 {KeyCode::E, "Vertical 3", 1},
                 {KeyCode::Q, "Vertical 3", -1}};
    for (const Case& c : cases) {
        bridge.Key(c.key, true);
        Frame();
        EXPECT_FLOAT_EQ(Input::GetAxis(c.axis), c.value) << c.axis;
        EXPECT_TRUE(Input::GetKey(c.key));
        bridge.Key(c.key, false);
        Frame();
        EXPECT_FLOAT_EQ(Input::GetAxis(c.axis), 0) << c.axis;
    }
    // Opposite keys cancel; key plus arrow stay within [-1, 1].
    bridge.Key(KeyCode::W, true);
    bridge.Key(KeyCode::UpArrow, true);
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 1);
    bridge.Key(KeyCode::S, true);
    bridge.Key(KeyCode::DownArrow, true);
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 0);
}

TEST_F(InputBridgeTest, RightDragLooksAndStopsWhenTheMouseRests) {
    bridge.PointerButton(1, true, 400, 300);
    bridge.PointerMoved(406, 297);  // right and up on screen
    Frame();
    EXPECT_GT(Input::GetAxis("Mouse X"), 0);
    EXPECT_GT(Input::GetAxis("Mouse Y"), 0);
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0);
    bridge.PointerButton(1, false, 406, 297);
    bridge.PointerMoved(500, 100);  // moving without the button does not look
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0);
}

TEST_F(InputBridgeTest, StickDragsMoveTheCameraWithoutPressingTheGame) {
    bridge.joysticksEnabled = true;
    Vector2 c = bridge.moveStick().centre;
    float r = bridge.moveStick().radius;
    // Window y is downwards.
    bridge.PointerButton(0, true, c.x, 600 - c.y);
    bridge.PointerMoved(c.x + r * 2, 600 - c.y);
    Frame();
    EXPECT_FALSE(Input::GetMouseButton(0)) << "a stick drag must not place units";
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal 1"), 1);
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1);
    bridge.PointerButton(0, false, c.x + r * 2, 600 - c.y);
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal 1"), 0);

    // A UI element over the stick keeps the press for itself.
    bridge.uiHitTest = [](Vector2) { return true; };
    bridge.PointerButton(0, true, c.x, 600 - c.y);
    Frame();
    EXPECT_TRUE(Input::GetMouseButton(0));
}

TEST_F(InputBridgeTest, LosingFocusReleasesEverything) {
    bridge.Key(KeyCode::W, true);
    bridge.PointerButton(0, true, 10, 10);
    Frame();
    bridge.ReleaseAll();
    Frame();
    EXPECT_FALSE(Input::GetKey(KeyCode::W));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 0);
}

}  // namespace
}  // namespace engine
