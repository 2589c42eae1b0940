/*
 * Collects window and controller events into held state and, once a frame, turns that state into
 * the named axes. Pointer positions, buttons and keys go on to Input as they arrive, except while
 * a press owns an on-screen stick. Drags, wheel time, sticks and controller values wait in members
 * until ApplyAxes mixes them, so it has to run after the frame's events.
 */
#include "engine/render/input_bridge.h"

#include <algorithm>
#include <cmath>

namespace engine {

// The axes are limited one by one; a held knob at (36, -48) with radius 60 gives (0.6, -0.8).
Vector2 Joystick::value() const {
    if (!held || radius <= 0) return {};
    return {Mathf::Clamp(knob.x / radius, -1.0f, 1.0f), Mathf::Clamp(knob.y / radius, -1.0f, 1.0f)};
}

// y runs up here, so the sticks sit 42% of the height above the bottom edge. At 1280 by 720 the
// radius is 64.8 and the centres are near x = 110 and x = 1170.
void InputBridge::SetScreen(int width, int height) {
    width = std::max(width, 1);
    height_ = std::max(height, 1);
    float r = 0.09f * static_cast<float>(std::min(width, height_));
    sticks_[0].radius = sticks_[1].radius = r;
    // At mid height: the corners below hold the screens' buttons.
    float y = 0.42f * static_cast<float>(height_);
    sticks_[0].centre = {r * 1.7f, y};
    sticks_[1].centre = {static_cast<float>(width) - r * 1.7f, y};
}

bool InputBridge::OnJoystick(Vector2 p, int* which) const {
    if (!joysticksEnabled) return false;
    for (int i = 0; i < 2; ++i) {
        Vector2 d = p - sticks_[i].centre;
        // A press up to 1.3 radii out counts, and DragStick then pulls the knob back to the rim.
        if (d.magnitude() <= sticks_[i].radius * 1.3f) {
            if (which) *which = i;
            return true;
        }
    }
    return false;
}

void InputBridge::DragStick(int i, Vector2 p) {
    Joystick& s = sticks_[i];
    Vector2 d = p - s.centre;
    float m = d.magnitude();
    if (m > s.radius) d = d * (s.radius / m);
    s.knob = d;
}

void InputBridge::PointerMoved(float x, float yDown) {
    Vector2 p{x, static_cast<float>(height_) - yDown};
    // Moves add up until ApplyAxes, since several can arrive in one frame; the difference must be
    // taken before lastPointer_ is overwritten.
    if (rightHeld_) dragDelta_ = dragDelta_ + (p - lastPointer_);
    lastPointer_ = p;
    if (stickOwner_ >= 0) {
        DragStick(stickOwner_, p);
        return;  // a stick drag is not a pointer the game sees
    }
    Input::SetPointerPosition(p);
}

void InputBridge::PointerButton(int button, bool down, float x, float yDown) {
    Vector2 p{x, static_cast<float>(height_) - yDown};
    lastPointer_ = p;
    if (button == 1) rightHeld_ = down;
    if (button == 0) {
        int which = -1;
        // A press taken by a stick does not reach Input, and the matching release below is
        // swallowed too, wherever it happens, so the game sees neither half.
        if (down && OnJoystick(p, &which) && !(uiHitTest && uiHitTest(p))) {
            stickOwner_ = which;
            sticks_[which].held = true;
            DragStick(which, p);
            return;
        }
        if (!down && stickOwner_ >= 0) {
            sticks_[stickOwner_].held = false;
            sticks_[stickOwner_].knob = {};
            stickOwner_ = -1;
            return;
        }
    }
    Input::SetPointerPosition(p);
    Input::SetButton(button, down);
}

void InputBridge::Key(KeyCode key, bool down) {
    int i = static_cast<int>(key);
    // keys_ is indexed by the key, so out-of-range values must stop here.
    if (i <= 0 || i >= static_cast<int>(KeyCode::Count)) return;
    keys_[static_cast<size_t>(i)] = down;
    Input::SetKey(key, down);
}

void InputBridge::Wheel(float steps) {
    if (!std::isfinite(steps)) return;
    Input::AddScroll(steps);  // scrolling texts read the notches themselves
    // A reversed wheel drops what is left of the other way.
    if (steps * wheelSeconds_ < 0) wheelSeconds_ = 0;
    // Notches add up as time: three at 0.12 give 0.36 seconds of dolly, and one second is the most
    // that can wait.
    wheelSeconds_ = Mathf::Clamp(wheelSeconds_ + steps * wheelSecondsPerNotch, -1.0f, 1.0f);
}

void InputBridge::Pad(PadAxis axis, float value) {
    int i = static_cast<int>(axis);
    if (i < 0 || i >= static_cast<int>(PadAxis::Count) || !std::isfinite(value)) return;
    value = Mathf::Clamp(value, -1.0f, 1.0f);
    pad_[static_cast<size_t>(i)] = std::abs(value) < padDeadZone ? 0.0f : value;
}

// Going through Key marks the mapped key in keys_, so ReleaseAll lets go of it too.
void InputBridge::PadPress(PadButton button, bool down) {
    switch (button) {
        case PadButton::A:
            Key(KeyCode::Return, down);
            break;
        case PadButton::B:
            Key(KeyCode::Escape, down);
            break;
        case PadButton::Start:
            Key(KeyCode::Space, down);
            break;
    }
}

void InputBridge::Put(int slot, const char* axis, float value) {
    // Each axis needs a slot of its own, as the last value decides whether a closing 0 is still
    // due.
    float& last = written_[static_cast<size_t>(slot)];
    if (value != 0 || last != 0) Input::SetAxis(axis, value);
    last = value;
}

void InputBridge::ApplyAxes(float dt) {
    if (!std::isfinite(dt) || dt <= 0) dt = 1.0f / 60.0f;
    auto key = [&](KeyCode k) { return keys_[static_cast<size_t>(k)] ? 1.0f : 0.0f; };
    float v = key(KeyCode::W) + key(KeyCode::UpArrow) - key(KeyCode::S) - key(KeyCode::DownArrow);
    float h = key(KeyCode::D) + key(KeyCode::RightArrow) - key(KeyCode::A) - key(KeyCode::LeftArrow);
    float dolly = key(KeyCode::E) - key(KeyCode::Q);
    // Wheel time is spent by dt at full strength; 0.12 seconds at 60 frames per second lasts eight
    // frames.
    if (wheelSeconds_ != 0) {
        dolly += wheelSeconds_ > 0 ? 1.0f : -1.0f;
        float left = std::max(std::abs(wheelSeconds_) - dt, 0.0f);
        wheelSeconds_ = wheelSeconds_ > 0 ? left : -left;
    }
    auto pad = [&](PadAxis a) { return pad_[static_cast<size_t>(a)]; };
    // Controllers report y down: pushing a stick away is negative.
    Vector2 move = sticks_[0].value() + Vector2{pad(PadAxis::LeftX), -pad(PadAxis::LeftY)};
    Vector2 look = sticks_[1].value();
    // The right stick only looks; the on-screen look stick also dollies.
    Vector2 padLook{pad(PadAxis::RightX), -pad(PadAxis::RightY)};
    dolly += pad(PadAxis::RightTrigger) - pad(PadAxis::LeftTrigger);
    float vertical = Mathf::Clamp(v + move.y, -1.0f, 1.0f),
          horizontal = Mathf::Clamp(h + move.x, -1.0f, 1.0f);
    // The placement camera pans with the first pair, the free camera moves
    // with the second; only one of them is on at a time.
    Put(0, "Vertical", vertical);
    Put(1, "Horizontal", horizontal);
    Put(2, "Vertical 1", vertical);
    Put(3, "Horizontal 1", horizontal);
    Put(4, "Vertical 3", Mathf::Clamp(dolly + look.y, -1.0f, 1.0f));
    // A fast flick may turn faster than a held stick, within reason.
    constexpr float kMaxLook = 8.0f;
    // At 60 frames per second a full axis takes 12 pixels in a frame (720 / 60), at 144 it takes
    // 5.
    float k = dragPixelsPerSecondForFullAxis > 0 ? 1.0f / (dragPixelsPerSecondForFullAxis * dt) : 0.0f;
    Put(5, "Mouse X", Mathf::Clamp(dragDelta_.x * k + look.x + padLook.x, -kMaxLook, kMaxLook));
    Put(6, "Mouse Y", Mathf::Clamp(dragDelta_.y * k + look.y + padLook.y, -kMaxLook, kMaxLook));
    dragDelta_ = {};
}

// Keys are let go through Key so that Input hears of it. written_ is kept, because the next
// ApplyAxes needs it to write the closing zeros.
void InputBridge::ReleaseAll() {
    for (int i = 1; i < static_cast<int>(KeyCode::Count); ++i)
        if (keys_[static_cast<size_t>(i)]) Key(static_cast<KeyCode>(i), false);
    for (int b = 0; b < 3; ++b) Input::SetButton(b, false);
    rightHeld_ = false;
    for (Joystick& s : sticks_) {
        s.held = false;
        s.knob = {};
    }
    stickOwner_ = -1;
    dragDelta_ = {};
    pad_ = {};
}

}  // namespace engine
