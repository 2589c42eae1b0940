// A game controller through SDL, with SDL's virtual joystick standing in for a
// real pad: the left stick flies the camera, the right one looks, triggers
// dolly, B is back; keys are read by their place whatever the layout types.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/render/input_bridge.h"
#include "engine/render/sdl_input.h"
#include "engine/storage/paths.h"
#include "tests/support/scratch_dir.h"

namespace engine {
namespace {

constexpr Sint16 kTriggerRest = -32768;

class GamepadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        Engine::Get().Reset();
        Input::Reset();
        bridge.SetScreen(800, 600);
        if (!StartGamepads()) GTEST_SKIP() << "no SDL controller support here: " << SDL_GetError();
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "armybattle test pad";
        device = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(device);
        ASSERT_NE(joystick, nullptr) << SDL_GetError();
        // A virtual pad's triggers rest at the bottom of the joystick range.
        Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, kTriggerRest);
        Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, kTriggerRest);
        Pump();
        ASSERT_EQ(OpenGamepads(), 1) << "the plugged-in pad is opened as a controller";
    }
    void TearDown() override {
        if (joystick) SDL_JoystickClose(joystick);
        if (device >= 0) SDL_JoystickDetachVirtual(device);
        Pump();
        StopGamepads();
        Input::Reset();
    }
    void Pump() {
        SDL_JoystickUpdate();
        SDL_GameControllerUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e)) HandleGamepadEvent(e, bridge);
    }
    void Frame() {
        Pump();
        bridge.ApplyAxes();
        Input::BeginFrame();
    }
    void Axis(SDL_GameControllerAxis axis, Sint16 value) {
        SDL_JoystickSetVirtualAxis(joystick, axis, value);
    }
    void Button(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
    }

    InputBridge bridge;
    int device = -1;
    SDL_Joystick* joystick = nullptr;
};

TEST_F(GamepadTest, SticksFlyAndLookAndTriggersDolly) {
    struct Case {
        SDL_GameControllerAxis axis;
        Sint16 value;
        const char* name;
        float want;
    };
    const Case cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTY, -32767, "Vertical 1", 1},  // pushed away: forward
        {SDL_CONTROLLER_AXIS_LEFTY, -32767, "Vertical", 1},    // the placement camera pans the same
        {SDL_CONTROLLER_AXIS_LEFTX, 32767, "Horizontal 1", 1},
        {SDL_CONTROLLER_AXIS_RIGHTX, -32767, "Mouse X", -1},
        {SDL_CONTROLLER_AXIS_RIGHTY, 32767, "Mouse Y", -1},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, "Vertical 3", 1},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, "Vertical 3", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Axis(c.axis, c.value);
        Frame();
        EXPECT_NEAR(Input::GetAxis(c.name), c.want, 1e-3);
        const bool trigger =
            c.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || c.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
        Axis(c.axis, trigger ? kTriggerRest : 0);
        Frame();
        EXPECT_EQ(Input::GetAxis(c.name), 0) << "a released stick stops";
    }
    // A stick resting a little off centre does not drift the camera.
    Axis(SDL_CONTROLLER_AXIS_LEFTY, 3000);
    Frame();
    EXPECT_EQ(Input::GetAxis("Vertical 1"), 0);
    // The right stick only looks: it does not dolly.
    Axis(SDL_CONTROLLER_AXIS_RIGHTY, -32767);
    Frame();
    EXPECT_EQ(Input::GetAxis("Vertical 3"), 0);
}

TEST_F(GamepadTest, BIsBackAConfirmsStartPauses) {
    struct Case {
        SDL_GameControllerButton button;
        KeyCode key;
    };
    for (Case c :
         {Case{SDL_CONTROLLER_BUTTON_B, KeyCode::Escape}, Case{SDL_CONTROLLER_BUTTON_A, KeyCode::Return},
          Case{SDL_CONTROLLER_BUTTON_START, KeyCode::Space}}) {
        Button(c.button, true);
        Frame();
        EXPECT_TRUE(Input::GetKeyDown(c.key)) << static_cast<int>(c.key);
        Button(c.button, false);
        Frame();
        EXPECT_FALSE(Input::GetKey(c.key));
    }
    Button(SDL_CONTROLLER_BUTTON_B, true);
    Frame();
    EXPECT_TRUE(Input::GetBackKeyDown());
}

TEST_F(GamepadTest, AnUnpluggedPadLeavesNothingPushed) {
    Axis(SDL_CONTROLLER_AXIS_LEFTY, -32767);
    Button(SDL_CONTROLLER_BUTTON_B, true);
    Frame();
    ASSERT_NEAR(Input::GetAxis("Vertical 1"), 1, 1e-3);
    SDL_JoystickClose(joystick);
    joystick = nullptr;
    SDL_JoystickDetachVirtual(device);
    device = -1;
    Frame();
    EXPECT_EQ(OpenGamepads(), 0);
    EXPECT_EQ(Input::GetAxis("Vertical 1"), 0);
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
}

// SDL reports the key's place (scancode) and what the layout types (keycode):
// on AZERTY the W place types "z". The game goes by the place.
TEST(ScancodeKeys, AzertyLettersStillMoveByPlace) {
    // No stored bindings: a fresh data folder, not the player's.
    const std::filesystem::path dir = test_support::TestScratchDir("armybattle-scancodes");
    std::filesystem::remove_all(dir);
    Storage::SetDataDir(dir.string());
    struct Case {
        SDL_Scancode place;
        SDL_Keycode azerty;
        KeyCode want;
    };
    for (Case c : {Case{SDL_SCANCODE_W, SDLK_z, KeyCode::W}, Case{SDL_SCANCODE_A, SDLK_q, KeyCode::A},
                   Case{SDL_SCANCODE_Q, SDLK_a, KeyCode::Q}, Case{SDL_SCANCODE_Z, SDLK_w, KeyCode::None},
                   Case{SDL_SCANCODE_1, SDLK_AMPERSAND, KeyCode::Alpha1},
                   Case{SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KeyCode::Escape}}) {
        SDL_Keysym key;
        SDL_zero(key);
        key.scancode = c.place;
        key.sym = c.azerty;
        EXPECT_EQ(KeyFromSdl(key), c.want) << SDL_GetScancodeName(c.place);
    }
    Storage::SetDataDir("");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace engine
