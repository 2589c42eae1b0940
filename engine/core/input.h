// Pointer, key and virtual-axis input. Backends (the window, the script driver)
// feed events; game code reads the state of the current frame.
#pragma once

#include <string>

#include "engine/core/math.h"

namespace engine {

enum class KeyCode {
    None,
    Escape,  // also the back key of a phone
    Space,
    Return,
    W,
    A,
    S,
    D,
    Q,
    E,
    R,
    F,
    UpArrow,
    DownArrow,
    LeftArrow,
    RightArrow,
    LeftShift,
    F11,
    // Added after the first set so stored and scripted codes keep their values.
    Backspace,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    O,
    Count
};

KeyCode KeyCodeFromName(const std::string& name);

namespace Input {
// Pointer: the mouse's primary button or the first touch, in screen pixels with
// the origin at the bottom left.
Vector3 mousePosition();
bool GetMouseButtonDown(int button);
bool GetMouseButton(int button);
bool GetMouseButtonUp(int button);
int touchCount();

bool GetKeyDown(KeyCode key);
bool GetKey(KeyCode key);
bool GetKeyUp(KeyCode key);
// A press since the last frame began, which the next frame will see as
// GetKeyDown: for a loop that decides between frames whether to run one.
bool KeyPressPending(KeyCode key);

// The back key of the game: Escape (a phone's back key arrives as Escape) or
// Backspace, pressed this frame.
bool GetBackKeyDown();
// A part of the game that answered this frame's back press (closed a panel,
// went back) marks it used, so the host does not also ask to quit.
void UseBackKey();
bool backKeyUsed();

// Whether the screen wants on-screen sticks now (a scene sets it while its
// camera controls are in use; off on result screens). A window shows them only
// once it has seen a touch.
void SetTouchControlsWanted(bool wanted);
bool touchControlsWanted();

// Wheel notches this frame (positive: away from the player, scrolls up).
float mouseScrollDelta();
void AddScroll(float notches);

// Named virtual axes set by on-screen controls or keys ("Horizontal", "Mouse X").
float GetAxis(const std::string& name);
void SetAxis(const std::string& name, float value);
// Whether any control has set this axis since the last reset.
bool HasAxis(const std::string& name);
// The axes the engine's controls feed ("Horizontal", "Vertical 1", "Mouse X",
// ...); a name outside them is a typo, which the script driver refuses.
bool IsKnownAxis(const std::string& name);

// Backend side.
void SetPointerPosition(Vector2 screen);
void SetButton(int button, bool down);
void SetKey(KeyCode key, bool down);
void BeginFrame();
void EndFrame();
void Reset();
}  // namespace Input

}  // namespace engine
