// Keys by their place on the keyboard. Each of the game's keys is bound to a
// physical key, named by its USB HID usage (the numbers SDL's scancodes use),
// so WASD lie under the left hand on AZERTY as on QWERTY. A player's own choice
// is a stored setting "KeyBinding_<key>" holding the usage; absent means the
// default. Escape, Backspace, Return and F11 keep their places: the back key
// and fullscreen must always work.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/input.h"

namespace engine::KeyBindings {

struct Binding {
    KeyCode key;
    const char* name;     // the setting's suffix and the driver's key name
    const char* action;   // what it does, for the binding panel
    int defaultScancode;  // USB HID usage
};

// The keys a player may move, in the order the panel lists them.
const std::vector<Binding>& Rebindable();
// The setting that holds a key's binding.
std::string SettingKey(KeyCode key);

// The physical key bound to `key` now (the stored one, else the default); 0
// for a key that is not rebindable and has no fixed place.
int ScancodeFor(KeyCode key);
// The game key a physical key stands for now, or None. Fixed keys, the keypad
// digits and the right Shift answer as well.
KeyCode KeyFor(int scancode);
// Binds `key` to `scancode` and stores it. A game key that held that physical
// key takes `key`'s old one, so no two keys share a place. False (nothing
// changed) for a key that is not rebindable or a physical key that is fixed.
bool Bind(KeyCode key, int scancode);
// Every key back to its default: the stored bindings are removed.
void ResetAll();

// The last physical key pressed, for a panel waiting to bind one: the window
// notes each press; TakePressed returns it once (0: none since the last take).
void NotePressed(int scancode);
int TakePressed();

// The name the player's layout gives a physical key ("Z" for the W place on
// AZERTY). The window installs the source; without one, US names.
std::string ScancodeName(int scancode);
void SetNameSource(std::function<std::string(int scancode)> source);

}  // namespace engine::KeyBindings
