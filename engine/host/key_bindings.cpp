/*
 * Translates between physical keys and game keys, using a fixed table and a rebindable table whose
 * overrides live in PlayerPrefs. Lookups read the stored settings each time, so a change by Bind
 * or ResetAll takes effect on the next lookup with no cache to refresh. The last pressed key and
 * the source of key names are held per engine context instead and are not stored.
 */
#include "engine/host/key_bindings.h"

#include "engine/core/context.h"
#include "engine/storage/settings.h"

namespace engine::KeyBindings {

namespace {

// USB HID usages of the keys named here (the values of SDL's scancodes).
constexpr int kUsageA = 4, kUsageD = 7, kUsageE = 8, kUsageF = 9, kUsageO = 18, kUsageQ = 20, kUsageR = 21,
              kUsageS = 22, kUsageW = 26, kUsage1 = 30, kUsageReturn = 40, kUsageEscape = 41,
              kUsageBackspace = 42, kUsageSpace = 44, kUsageF11 = 68, kUsageRight = 79, kUsageLeft = 80,
              kUsageDown = 81, kUsageUp = 82, kUsageKeypadEnter = 88, kUsageKeypad1 = 89,
              kUsageLeftShift = 225, kUsageRightShift = 229, kUsageAcBack = 270;
// Past the last usage SDL names.
constexpr int kUsageLimit = 512;

struct Fixed {
    int scancode;
    KeyCode key;
};

// Several physical keys may share a game key, and order matters: ScancodeFor returns the first
// match, so Escape gives 41 and not the back key's 270.
const std::vector<Fixed>& FixedKeys() {
    static const std::vector<Fixed> fixed = {
        {kUsageEscape, KeyCode::Escape},
        {kUsageAcBack, KeyCode::Escape},
        {kUsageBackspace, KeyCode::Backspace},
        {kUsageReturn, KeyCode::Return},
        {kUsageKeypadEnter, KeyCode::Return},
        {kUsageF11, KeyCode::F11},
        {kUsageUp, KeyCode::UpArrow},
        {kUsageDown, KeyCode::DownArrow},
        {kUsageLeft, KeyCode::LeftArrow},
        {kUsageRight, KeyCode::RightArrow},
        {kUsageR, KeyCode::R},
        {kUsageF, KeyCode::F},
        {kUsageKeypad1, KeyCode::Alpha1},
        {kUsageKeypad1 + 1, KeyCode::Alpha2},
        {kUsageKeypad1 + 2, KeyCode::Alpha3},
        {kUsageKeypad1 + 3, KeyCode::Alpha4},
        {kUsageRightShift, KeyCode::LeftShift},
    };
    return fixed;
}

bool IsFixed(int scancode) {
    for (const Fixed& f : FixedKeys())
        if (f.scancode == scancode) return true;
    return false;
}

const Binding* Find(KeyCode key) {
    for (const Binding& b : Rebindable())
        if (b.key == key) return &b;
    return nullptr;
}

// A stored value that is no key, or a fixed one, reads as the default: a
// hand-edited file cannot take the back key away.
bool Usable(int scancode) {
    return scancode > 0 && scancode < kUsageLimit && !IsFixed(scancode);
}

struct Names {
    std::function<std::string(int)> source;
    // 0 stands for no press, which works because usable scancodes start above 0.
    int lastPressed = 0;
};
Names& N() {
    return Context::Current().Part<Names>();
}

}  // namespace

const std::vector<Binding>& Rebindable() {
    static const std::vector<Binding> table = {
        {KeyCode::W, "W", "forward", kUsageW},
        {KeyCode::S, "S", "back", kUsageS},
        {KeyCode::A, "A", "left", kUsageA},
        {KeyCode::D, "D", "right", kUsageD},
        {KeyCode::E, "E", "dolly in", kUsageE},
        {KeyCode::Q, "Q", "dolly out", kUsageQ},
        {KeyCode::LeftShift, "LeftShift", "fast", kUsageLeftShift},
        {KeyCode::O, "O", "overview", kUsageO},
        {KeyCode::Space, "Space", "pause", kUsageSpace},
        {KeyCode::Alpha1, "Alpha1", "speed 0.25x", kUsage1},
        {KeyCode::Alpha2, "Alpha2", "speed 1x", kUsage1 + 1},
        {KeyCode::Alpha3, "Alpha3", "speed 2x", kUsage1 + 2},
        {KeyCode::Alpha4, "Alpha4", "speed 4x", kUsage1 + 3},
    };
    return table;
}

std::string SettingKey(KeyCode key) {
    const Binding* b = Find(key);
    // The empty string marks a key that cannot be rebound.
    return b ? std::string("KeyBinding_") + b->name : std::string();
}

int ScancodeFor(KeyCode key) {
    if (const Binding* b = Find(key)) {
        const std::string setting = SettingKey(key);
        if (PlayerPrefs::HasKey(setting)) {
            int stored = PlayerPrefs::GetInt(setting);
            if (Usable(stored)) return stored;
        }
        return b->defaultScancode;
    }
    // Reached only by keys outside the rebindable table, such as R, which gives 21. LeftShift and
    // the digits return above, so the right Shift and keypad entries serve KeyFor alone.
    for (const Fixed& f : FixedKeys())
        if (f.key == key) return f.scancode;
    return 0;
}

KeyCode KeyFor(int scancode) {
    if (scancode <= 0) return KeyCode::None;
    for (const Fixed& f : FixedKeys())
        if (f.scancode == scancode) return f.key;
    // Should edited settings give two keys the same scancode, the earlier table entry wins: with W
    // and S both stored as 22, this returns W.
    for (const Binding& b : Rebindable())
        if (ScancodeFor(b.key) == scancode) return b.key;
    return KeyCode::None;
}

bool Bind(KeyCode key, int scancode) {
    if (!Find(key) || !Usable(scancode)) return false;
    // Read before any write, because the swap below needs the old place. If nothing changes,
    // nothing is stored, and a key on its default keeps having no setting.
    const int old = ScancodeFor(key);
    if (old == scancode) return true;
    // Compares effective bindings, so a key on its default is swapped too. Binding W (26) to 22
    // stores 26 for S, then 22 for W.
    for (const Binding& b : Rebindable())
        if (b.key != key && ScancodeFor(b.key) == scancode) PlayerPrefs::SetInt(SettingKey(b.key), old);
    PlayerPrefs::SetInt(SettingKey(key), scancode);
    return true;
}

void ResetAll() {
    for (const Binding& b : Rebindable()) PlayerPrefs::DeleteKey(SettingKey(b.key));
}

void NotePressed(int scancode) {
    N().lastPressed = scancode;
}

int TakePressed() {
    int s = N().lastPressed;
    // Cleared on reading, so one press cannot be used for two bindings.
    N().lastPressed = 0;
    return s;
}

std::string ScancodeName(int scancode) {
    if (N().source) {
        // An empty name from the source falls through to the US names below.
        std::string name = N().source(scancode);
        if (!name.empty()) return name;
    }
    // Letter usages run in alphabetical order from 4, so 26 gives 'A' + 22, which is 'W'. Digits
    // run from 1 to 9 with 0 after them, hence the separate case for 39.
    if (scancode >= kUsageA && scancode < kUsageA + 26)
        return std::string(1, static_cast<char>('A' + scancode - kUsageA));
    if (scancode >= kUsage1 && scancode < kUsage1 + 9)
        return std::string(1, static_cast<char>('1' + scancode - kUsage1));
    if (scancode == kUsage1 + 9) return "0";
    if (scancode == kUsageSpace) return "Space";
    if (scancode == kUsageLeftShift) return "Left Shift";
    return "#" + std::to_string(scancode);
}

void SetNameSource(std::function<std::string(int scancode)> source) {
    N().source = std::move(source);
}

}  // namespace engine::KeyBindings
