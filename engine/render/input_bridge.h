// Turns window events into the engine's Input state: the mouse (or first
// touch) as the pointer, keys, and the named virtual axes the cameras read,
// fed by the keyboard, a right-button drag, the wheel and two on-screen
// joysticks. Independent of SDL so it can be tested without a window.
// An axis the bridge has nothing for is left alone, so a script's or a test's
// value stays; the bridge writes 0 once when its own input ends.
#pragma once

#include <array>

#include "engine/core/input.h"
#include "engine/core/math.h"

namespace engine {

// A game controller's sticks and triggers, each axis in [-1, 1] (triggers
// [0, 1]), y down as controllers report it.
enum class PadAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };
// The controller buttons the game answers: A confirms, B is back, Start pauses.
enum class PadButton { A, B, Start };

struct Joystick {
    Vector2 centre;
    float radius = 60;
    bool held = false;
    Vector2 knob;           // offset from the centre, within the radius
    Vector2 value() const;  // each axis in [-1, 1]
};

class InputBridge {
public:
    // Screen size in pixels; joysticks are laid out from it.
    void SetScreen(int width, int height);
    // Whether the on-screen sticks are shown and take presses.
    bool joysticksEnabled = false;
    // Set by the first touch: sticks are for touch screens, not the mouse.
    bool touchSeen = false;
    // Speed of a right-drag, in pixels per second, that makes a full look axis;
    // the axis is a rate, so a drag turns as far at 30 as at 144 frames per second.
    float dragPixelsPerSecondForFullAxis = 720.0f;
    // Seconds of full dolly one wheel notch gives.
    float wheelSecondsPerNotch = 0.12f;

    // Window coordinates have y downwards; the bridge flips them.
    void PointerMoved(float x, float yDown);
    void PointerButton(int button, bool down, float x, float yDown);
    void Key(KeyCode key, bool down);
    void Wheel(float steps);
    // A controller: the left stick flies or pans like WASD, the right stick
    // looks, the right trigger dollies in and the left one out.
    void Pad(PadAxis axis, float value);
    void PadPress(PadButton button, bool down);
    // Below this a stick counts as centred: worn sticks rest a little off.
    float padDeadZone = 0.2f;
    // Sets the virtual axes for this frame and clears per-frame deltas. Called
    // once per frame after the events, with the real time since the last call.
    void ApplyAxes(float dt = 1.0f / 60.0f);
    // Called when the window loses focus: nothing stays held.
    void ReleaseAll();

    // A press at this screen point (y up) would land on a stick.
    bool OnJoystick(Vector2 p, int* which) const;
    // Decides whether a press over a stick goes to the UI instead; the frontend
    // sets it to ask the UI model.
    bool (*uiHitTest)(Vector2 screen) = nullptr;

    const Joystick& moveStick() const { return sticks_[0]; }
    const Joystick& lookStick() const { return sticks_[1]; }

private:
    void DragStick(int i, Vector2 p);
    void Put(int slot, const char* axis, float value);
    std::array<Joystick, 2> sticks_;
    int stickOwner_ = -1;  // the stick the primary button is dragging
    int height_ = 720;
    std::array<bool, static_cast<int>(KeyCode::Count)> keys_{};
    bool rightHeld_ = false;
    Vector2 lastPointer_;
    Vector2 dragDelta_;
    float wheelSeconds_ = 0;          // signed: dolly time left from wheel notches
    std::array<float, 7> written_{};  // what the bridge last wrote per axis
    std::array<float, static_cast<int>(PadAxis::Count)> pad_{};
};

}  // namespace engine
