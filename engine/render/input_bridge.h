// Turns window events into the engine's Input state: the mouse (or first
// touch) as the pointer, keys, and the named virtual axes the cameras read,
// fed by the keyboard, a right-button drag, the wheel and two on-screen
// joysticks. Independent of SDL so it can be tested without a window.
#pragma once

#include <array>

#include "engine/core/input.h"
#include "engine/core/math.h"

namespace engine {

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
    // Pixels of right-drag per frame that make a full look axis.
    float dragPixelsForFullAxis = 12.0f;

    // Window coordinates have y downwards; the bridge flips them.
    void PointerMoved(float x, float yDown);
    void PointerButton(int button, bool down, float x, float yDown);
    void Key(KeyCode key, bool down);
    void Wheel(float steps);
    // Sets the virtual axes for this frame and clears per-frame deltas. Called
    // once per frame after the events.
    void ApplyAxes();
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
    std::array<Joystick, 2> sticks_;
    int stickOwner_ = -1;  // the stick the primary button is dragging
    int height_ = 720;
    std::array<bool, static_cast<int>(KeyCode::Count)> keys_{};
    bool rightHeld_ = false;
    Vector2 lastPointer_;
    Vector2 dragDelta_;
    float wheel_ = 0;
    int wheelFrames_ = 0;
};

}  // namespace engine
