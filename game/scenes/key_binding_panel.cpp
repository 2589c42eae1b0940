/*
 * Builds and runs the panel where the player rebinds keys and changes the interface scale.
 * BuildKeyBindingPanel lays out the widgets, and their clicks call into the KeyBindingPanel
 * component. A click on a key row only marks that key as waiting; Update then polls for the next
 * press and hands it to the bindings. Bindings and scale live in the engine, and Refresh copies
 * them into the widgets, which it finds by name, so the names used in building and refreshing must
 * agree.
 */
#include "game/scenes/key_binding_panel.h"

#include <vector>

#include "engine/core/object.h"
#include "engine/host/key_bindings.h"
#include "engine/host/ui_scale.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "game/scenes/upgrade_panel_builder.h"

namespace game {

namespace {

using engine::KeyCode;

// The normal tint, which Refresh also uses to put a row back once it no longer waits.
const engine::Color kRowColor{0.18f, 0.32f, 0.62f, 0.95f};
const engine::Color kWaitColor{0.75f, 0.55f, 0.15f, 0.95f};
constexpr const char* kWaitText = "请按新按键…";

// Chosen by the action's own KeyCode, not by the physical key bound to it, so the label stays the
// same after a rebind. A key without a case gets an empty label and needs one added here.
const char* ActionLabel(KeyCode key) {
    switch (key) {
        case KeyCode::W:
            return "前进";
        case KeyCode::S:
            return "后退";
        case KeyCode::A:
            return "向左";
        case KeyCode::D:
            return "向右";
        case KeyCode::E:
            return "拉近";
        case KeyCode::Q:
            return "拉远";
        case KeyCode::LeftShift:
            return "加速移动";
        case KeyCode::O:
            return "全景";
        case KeyCode::Space:
            return "暂停";
        case KeyCode::Alpha1:
            return "速度 0.25×";
        case KeyCode::Alpha2:
            return "速度 1×";
        case KeyCode::Alpha3:
            return "速度 2×";
        case KeyCode::Alpha4:
            return "速度 4×";
        default:
            return "";
    }
}

// Swaps the setting's prefix for the widget's: "KeyBinding_W" would become "Key_W". The sizeof
// counts the terminating zero, hence the -1, which leaves 11 characters to cut. Building and
// Refresh both take the name from here.
std::string ButtonName(KeyCode key) {
    return std::string("Key_") + engine::KeyBindings::SettingKey(key).substr(sizeof("KeyBinding_") - 1);
}

// A missing root, widget or component is skipped silently, so a misspelt name shows up only as a
// button that never changes. A null color leaves the tint alone.
void SetButtonText(engine::Transform* root, const std::string& name, const std::string& text,
                   const engine::Color* color = nullptr) {
    engine::Transform* t = root ? root->Find(name) : nullptr;
    if (!t) return;
    if (auto* label = t->gameObject->GetComponentInChildren<engine::Text>(true)) label->text = text;
    if (color)
        if (auto* image = t->gameObject->GetComponent<engine::Image>()) image->color = *color;
}

}  // namespace

// Only one key waits at a time: clicking a second row moves the wait there, and Refresh gives the
// first row its binding text back.
void KeyBindingPanel::StartRebind(KeyCode key) {
    waiting = key;
    engine::KeyBindings::TakePressed();  // a press before the click does not count
    Refresh();
}

void KeyBindingPanel::ResetToDefaults() {
    // Ends a running wait too, so the next key press is not bound on top of the restored defaults.
    waiting = KeyCode::None;
    engine::KeyBindings::ResetAll();
    Refresh();
}

// Each step is ten percentage points: -1 at 100 asks for 90. The label is read back from UiScale,
// so it shows the value in force rather than the one asked for.
void KeyBindingPanel::StepUiScale(int steps) {
    engine::UiScale::SetPercent(engine::UiScale::Percent() + 10 * steps);
    Refresh();
}

void KeyBindingPanel::Refresh() {
    engine::Transform* root = transform();
    // Rewrites every row, not just the one that changed, so the display stays right even when a
    // change touches several bindings.
    for (const engine::KeyBindings::Binding& b : engine::KeyBindings::Rebindable()) {
        bool wait = b.key == waiting;
        std::string text =
            wait ? kWaitText : engine::KeyBindings::ScancodeName(engine::KeyBindings::ScancodeFor(b.key));
        SetButtonText(root, ButtonName(b.key), text, wait ? &kWaitColor : &kRowColor);
    }
    if (engine::Transform* t = root->Find("UiScaleValue"))
        if (auto* label = t->gameObject->GetComponent<engine::Text>())
            label->text = std::to_string(engine::UiScale::Percent()) + "%";
}

void KeyBindingPanel::OnEnable() {
    transform()->SetAsLastSibling();
    Refresh();
}

void KeyBindingPanel::Update() {
    // Presses are taken from the queue only during a wait, which is why StartRebind has to drop an
    // older one first.
    if (waiting == KeyCode::None) return;
    int scancode = engine::KeyBindings::TakePressed();
    // Zero means nothing was pressed yet, so the wait goes on into the next update.
    if (scancode == 0) return;
    KeyCode fixed = engine::KeyBindings::KeyFor(scancode);
    // The back key cancels; other fixed keys (arrows, Return, F11) keep their places.
    if (fixed == KeyCode::Escape || fixed == KeyCode::Backspace) engine::Input::UseBackKey();
    // One press ends the wait whatever Bind makes of it; Refresh then shows the scancode that is
    // bound now.
    engine::KeyBindings::Bind(waiting, scancode);
    waiting = KeyCode::None;
    Refresh();
}

engine::GameObject* BuildKeyBindingPanel(engine::Transform* parent) {
    using namespace widgets;
    engine::GameObject* panel = Panel("KeyBindings", parent, {0.05f, 0.07f, 0.12f, 1.0f});
    auto* keys = panel->AddComponent<KeyBindingPanel>();
    // The click handlers hold this reference and check it on each click, so one that outlives the
    // panel does nothing.
    engine::Ref<KeyBindingPanel> ref(keys);
    Label("Title", panel->transform, {0, 380}, {800, 80}, "按键与界面", 56);

    const auto& table = engine::KeyBindings::Rebindable();
    for (size_t i = 0; i < table.size(); ++i) {
        // Two columns: movement on the left, the battle's keys on the right.
        const bool left = i < 7;
        const float x = left ? -420.0f : 280.0f;
        // Rows are 75 apart and each column starts at 270, so entry 6 sits at -180 on the left and
        // entry 7 at 270 on the right. An eighth row on either side would land at -255 and run
        // into the scale row at -270.
        const float y = 270.0f - 75.0f * static_cast<float>(left ? i : i - 7);
        const KeyCode key = table[i].key;
        Label(ButtonName(key) + "Label", panel->transform, {x - 130, y}, {240, 56}, ActionLabel(key), 30);
        // Created without text; the Refresh at the end of the build fills in the key name.
        engine::Button* b =
            TextButton(ButtonName(key), panel->transform, {x + 130, y}, {240, 60}, "", kRowColor);
        b->onClick.AddListener([ref, key] {
            if (auto* p = ref.get()) p->StartRebind(key);
        });
    }

    Label("UiScaleLabel", panel->transform, {-300, -270}, {260, 56}, "界面缩放", 30);
    Label("UiScaleValue", panel->transform, {0, -270}, {160, 56}, "100%", 32);
    const int steps[] = {-1, 1};
    const char* names[] = {"UiScaleDown", "UiScaleUp"};
    const char* texts[] = {"－", "＋"};
    for (int i = 0; i < 2; ++i) {
        int step = steps[i];
        TextButton(names[i], panel->transform, {i == 0 ? -140.0f : 140.0f, -270}, {80, 60}, texts[i],
                   kRowColor)
            ->onClick.AddListener([ref, step] {
                if (auto* p = ref.get()) p->StepUiScale(step);
            });
    }

    TextButton("KeysDefaultBtn", panel->transform, {-200, -380}, {300, 80}, "恢复默认",
               {0.7f, 0.25f, 0.2f, 1})
        ->onClick.AddListener([ref] {
            if (auto* p = ref.get()) p->ResetToDefaults();
        });
    // Going back only hides the panel, so the same object can be shown again, and OnEnable then
    // refreshes it.
    engine::Ref<engine::GameObject> panelRef(panel);
    TextButton("KeysBackBtn", panel->transform, {200, -380}, {300, 80}, "返回", kRowColor)
        ->onClick.AddListener([panelRef] {
            if (auto* p = panelRef.get()) p->SetActive(false);
        });
    // Replaces the empty button texts and the provisional "100%" with the current settings before
    // the panel is handed over hidden; the caller activates it.
    keys->Refresh();
    panel->SetActive(false);
    return panel;
}

}  // namespace game
