/*
 * Feeds SDL game controller input to an InputBridge and owns the opened controllers, whose list
 * belongs to the current engine Context. StartGamepads comes first: it installs the key name
 * lookup, starts SDL's controller subsystem and opens what is plugged in. From then on
 * HandleGamepadEvent opens and closes controllers as they come and go and passes on their axes and
 * buttons. StopGamepads closes the handles before it leaves the subsystem.
 */
#include "engine/render/sdl_input.h"

#include <vector>

#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/host/key_bindings.h"

namespace engine {

namespace {

struct Pads {
    bool started = false;
    std::vector<SDL_GameController*> open;
};
Pads& P() {
    return Context::Current().Part<Pads>();
}

void Open(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // SDL also reports controllers present at startup as added, so the same one can arrive from
    // StartGamepads and from an event. The index shifts as devices change; the instance ID
    // identifies the connection.
    for (SDL_GameController* c : P().open)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return;
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) {
        Debug::LogWarning(std::string("Gamepad: cannot open controller: ") + SDL_GetError());
        return;
    }
    P().open.push_back(c);
    const char* name = SDL_GameControllerName(c);
    Debug::Log(std::string("Gamepad: ") + (name ? name : "controller") + " connected");
}

void Close(SDL_JoystickID id, InputBridge& input) {
    auto& open = P().open;
    for (size_t i = 0; i < open.size(); ++i) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(open[i])) != id) continue;
        SDL_GameControllerClose(open[i]);
        // Erasing inside the loop is fine only because the function returns before the index is
        // used again.
        open.erase(open.begin() + static_cast<long>(i));
        // Nothing stays pushed or held from a controller that is gone.
        for (int a = 0; a < static_cast<int>(PadAxis::Count); ++a) input.Pad(static_cast<PadAxis>(a), 0);
        for (PadButton b : {PadButton::A, PadButton::B, PadButton::Start}) input.PadPress(b, false);
        Debug::Log("Gamepad: controller disconnected");
        return;
    }
}

// On false, `out` is left unset, so callers must test the result first.
bool AxisFromSdl(Uint8 axis, PadAxis& out) {
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            out = PadAxis::LeftX;
            return true;
        case SDL_CONTROLLER_AXIS_LEFTY:
            out = PadAxis::LeftY;
            return true;
        case SDL_CONTROLLER_AXIS_RIGHTX:
            out = PadAxis::RightX;
            return true;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            out = PadAxis::RightY;
            return true;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            out = PadAxis::LeftTrigger;
            return true;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            out = PadAxis::RightTrigger;
            return true;
        default:
            return false;
    }
}

bool ButtonFromSdl(Uint8 button, PadButton& out) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            out = PadButton::A;
            return true;
        case SDL_CONTROLLER_BUTTON_B:
            out = PadButton::B;
            return true;
        case SDL_CONTROLLER_BUTTON_START:
            out = PadButton::Start;
            return true;
        default:
            return false;
    }
}

}  // namespace

KeyCode KeyFromSdl(const SDL_Keysym& key) {
    return KeyBindings::KeyFor(static_cast<int>(key.scancode));
}

bool StartGamepads() {
    // Set before the early returns, so key names work even without controller support. Names
    // follow the keyboard layout: the key at the Q position reads "A" on a French one.
    KeyBindings::SetNameSource([](int scancode) -> std::string {
        if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return "";
        SDL_Keycode k = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
        const char* name = k == SDLK_UNKNOWN ? "" : SDL_GetKeyName(k);
        return name ? name : "";
    });
    Pads& p = P();
    if (p.started) return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        Debug::LogWarning(std::string("Gamepad: no controller support (") + SDL_GetError() + ")");
        return false;
    }
    p.started = true;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) Open(i);
    return true;
}

void StopGamepads() {
    Pads& p = P();
    for (SDL_GameController* c : p.open) SDL_GameControllerClose(c);
    p.open.clear();
    // SDL counts subsystem starts, so only a successful start may be paired with a quit.
    if (p.started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    p.started = false;
    KeyBindings::SetNameSource(nullptr);
}

// True means the event was a controller's, even when its axis or button has no mapping.
bool HandleGamepadEvent(const SDL_Event& e, InputBridge& input) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED:
            Open(e.cdevice.which);
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            // For a removal `which` is an instance ID; for an addition it is a device index.
            Close(e.cdevice.which, input);
            return true;
        case SDL_CONTROLLERAXISMOTION: {
            PadAxis a;
            // Sticks span -32768 to 32767, so full right gives 1 and full left about -1.00003.
            if (AxisFromSdl(e.caxis.axis, a)) input.Pad(a, static_cast<float>(e.caxis.value) / 32767.0f);
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            PadButton b;
            if (ButtonFromSdl(e.cbutton.button, b)) input.PadPress(b, e.type == SDL_CONTROLLERBUTTONDOWN);
            return true;
        }
        default:
            return false;
    }
}

int OpenGamepads() {
    return static_cast<int>(P().open.size());
}

}  // namespace engine
