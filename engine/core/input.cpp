/*
 * Turns raw pointer, button, key and scroll input into a view that stays fixed for a frame.
 * SetButton and SetKey store the current level and latch each change; BeginFrame copies the
 * latches into the down, up and held arrays and clears them, so queries give the same answer until
 * the next BeginFrame. Pointer position and axes skip that step and are readable as soon as they
 * are set. All of it lives in one State held by the current Context.
 */
#include "engine/core/input.h"

#include <array>
#include <cmath>
#include <unordered_map>

#include "engine/core/context.h"

namespace engine {

KeyCode KeyCodeFromName(const std::string& n) {
    static const std::unordered_map<std::string, KeyCode> names = {
        {"escape", KeyCode::Escape},
        {"back", KeyCode::Escape},
        {"space", KeyCode::Space},
        {"return", KeyCode::Return},
        {"enter", KeyCode::Return},
        {"w", KeyCode::W},
        {"a", KeyCode::A},
        {"s", KeyCode::S},
        {"d", KeyCode::D},
        {"q", KeyCode::Q},
        {"e", KeyCode::E},
        {"r", KeyCode::R},
        {"f", KeyCode::F},
        {"up", KeyCode::UpArrow},
        {"down", KeyCode::DownArrow},
        {"left", KeyCode::LeftArrow},
        {"right", KeyCode::RightArrow},
        {"shift", KeyCode::LeftShift},
        {"f11", KeyCode::F11},
        {"backspace", KeyCode::Backspace},
        {"1", KeyCode::Alpha1},
        {"2", KeyCode::Alpha2},
        {"3", KeyCode::Alpha3},
        {"4", KeyCode::Alpha4},
        {"o", KeyCode::O},
    };
    // Only ASCII letters are folded, so the result doesn't depend on the locale: "F11" becomes
    // "f11" and matches. Names not in the table give KeyCode::None.
    std::string lower;
    for (char c : n) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    auto it = names.find(lower);
    return it == names.end() ? KeyCode::None : it->second;
}

namespace Input {
namespace {
constexpr int kButtons = 3;
constexpr int kKeys = static_cast<int>(KeyCode::Count);
struct State {
    Vector2 pointer;
    // Raw state as fed by the backend, and the per-frame view derived from it.
    std::array<bool, kButtons> rawButton{};
    // Press and release have separate latches because both can happen between two BeginFrame
    // calls.
    std::array<bool, kButtons> pressedSinceFrame{};
    std::array<bool, kButtons> releasedSinceFrame{};
    std::array<bool, kButtons> held{}, down{}, up{};
    std::array<bool, kKeys> rawKey{};
    std::array<bool, kKeys> keyPressedSinceFrame{};
    std::array<bool, kKeys> keyReleasedSinceFrame{};
    std::array<bool, kKeys> keyHeld{}, keyDown{}, keyUp{};
    std::unordered_map<std::string, float> axes;
    bool backUsed = false;
    bool touchControls = false;
    float scrollPending = 0, scroll = 0;
};
State& S() {
    return Context::Current().Part<State>();
}
}  // namespace

Vector3 mousePosition() {
    return {S().pointer.x, S().pointer.y, 0};
}
bool GetMouseButtonDown(int b) {
    return b >= 0 && b < kButtons && S().down[b];
}
bool GetMouseButton(int b) {
    return b >= 0 && b < kButtons && S().held[b];
}
bool GetMouseButtonUp(int b) {
    return b >= 0 && b < kButtons && S().up[b];
}
// The first button stands in for a single finger, so the count never exceeds 1.
int touchCount() {
    return S().held[0] ? 1 : 0;
}

// Unlike the button queries, the key queries don't check the range: k must be below
// KeyCode::Count.
bool GetKeyDown(KeyCode k) {
    return S().keyDown[static_cast<int>(k)];
}
bool GetKey(KeyCode k) {
    return S().keyHeld[static_cast<int>(k)];
}
// Reads the latch rather than the frame view, so it is true from the SetKey press until BeginFrame
// turns it into keyDown.
bool KeyPressPending(KeyCode k) {
    return S().keyPressedSinceFrame[static_cast<int>(k)];
}
bool GetKeyUp(KeyCode k) {
    return S().keyUp[static_cast<int>(k)];
}

bool GetBackKeyDown() {
    return GetKeyDown(KeyCode::Escape) || GetKeyDown(KeyCode::Backspace);
}
// Only sets a flag, which GetBackKeyDown ignores; callers have to ask backKeyUsed themselves.
// BeginFrame clears it.
void UseBackKey() {
    S().backUsed = true;
}
bool backKeyUsed() {
    return S().backUsed;
}

void SetTouchControlsWanted(bool wanted) {
    S().touchControls = wanted;
}
bool touchControlsWanted() {
    return S().touchControls;
}

bool IsKnownAxis(const std::string& name) {
    static const char* const known[] = {"Horizontal",   "Vertical",   "Horizontal 1", "Vertical 1",
                                        "Horizontal 3", "Vertical 3", "Mouse X",      "Mouse Y"};
    for (const char* k : known)
        if (name == k) return true;
    return false;
}

float mouseScrollDelta() {
    return S().scroll;
}
void AddScroll(float notches) {
    // A NaN would stick in the running sum, so non-finite input is dropped. With 60 pending,
    // adding 70 gives 100, not 130.
    if (std::isfinite(notches))
        S().scrollPending = Mathf::Clamp(S().scrollPending + notches, -100.0f, 100.0f);
}

bool HasAxis(const std::string& name) {
    return S().axes.count(name) > 0;
}

// Uses find because operator[] would create the entry and make HasAxis true after a mere read.
float GetAxis(const std::string& name) {
    auto it = S().axes.find(name);
    return it == S().axes.end() ? 0.0f : it->second;
}
void SetAxis(const std::string& name, float value) {
    S().axes[name] = Mathf::Clamp(value, -1e6f, 1e6f);
}

void SetPointerPosition(Vector2 p) {
    S().pointer = p;
}

void SetButton(int b, bool isDown) {
    if (b < 0 || b >= kButtons) return;
    auto& s = S();
    // Only a change of level latches, so repeated "down" reports don't count as new presses.
    if (isDown && !s.rawButton[b]) s.pressedSinceFrame[b] = true;
    if (!isDown && s.rawButton[b]) s.releasedSinceFrame[b] = true;
    s.rawButton[b] = isDown;
}

void SetKey(KeyCode k, bool isDown) {
    int i = static_cast<int>(k);
    if (i <= 0 || i >= kKeys) return;
    auto& s = S();
    if (isDown && !s.rawKey[i]) s.keyPressedSinceFrame[i] = true;
    if (!isDown && s.rawKey[i]) s.keyReleasedSinceFrame[i] = true;
    s.rawKey[i] = isDown;
}

void BeginFrame() {
    auto& s = S();
    s.backUsed = false;
    s.scroll = s.scrollPending;
    s.scrollPending = 0;
    for (int b = 0; b < kButtons; ++b) {
        // A press and release within one frame still counts as a tap.
        s.down[b] = s.pressedSinceFrame[b];
        s.up[b] = s.releasedSinceFrame[b];
        // For a tap inside one frame the raw level is already false, but the latch makes held true
        // along with down and up; the next frame all three are false.
        s.held[b] = s.rawButton[b] || s.pressedSinceFrame[b];
        s.pressedSinceFrame[b] = s.releasedSinceFrame[b] = false;
    }
    for (int k = 0; k < kKeys; ++k) {
        s.keyDown[k] = s.keyPressedSinceFrame[k];
        s.keyUp[k] = s.keyReleasedSinceFrame[k];
        s.keyHeld[k] = s.rawKey[k] || s.keyPressedSinceFrame[k];
        s.keyPressedSinceFrame[k] = s.keyReleasedSinceFrame[k] = false;
    }
}

void EndFrame() {}

// Raw levels are dropped too, so a button still reported as down afterwards counts as a new press.
void Reset() {
    S() = State{};
}
}  // namespace Input

}  // namespace engine
