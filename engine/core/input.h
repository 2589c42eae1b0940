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

// Named virtual axes set by on-screen controls or keys ("Horizontal", "Mouse X").
float GetAxis(const std::string& name);
void SetAxis(const std::string& name, float value);

// Backend side.
void SetPointerPosition(Vector2 screen);
void SetButton(int button, bool down);
void SetKey(KeyCode key, bool down);
void BeginFrame();
void EndFrame();
void Reset();
}  // namespace Input

}  // namespace engine
