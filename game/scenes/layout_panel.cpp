#include "game/scenes/layout_panel.h"

#include <string>

#include "engine/core/object.h"
#include "engine/ui/ui.h"
#include "game/battle/active_deactive_battle_started.h"
#include "game/battle/npc_manager.h"
#include "game/replay/layout_placement.h"
#include "game/scenes/upgrade_panel_builder.h"

namespace game {

// Slots count from 1 and out-of-range numbers are clamped to the nearest slot: 0 gives names[0], 7
// gives names[2]. The names double as storage keys for SaveLayout and LoadLayout, so changing one
// detaches the slot from a layout saved under the old name.
const char* LayoutSlotName(int slot) {
    static const char* names[kLayoutSlots] = {"布局1", "布局2", "布局3"};
    return names[std::clamp(slot, 1, kLayoutSlots) - 1];
}

void ShowLayoutMessage(const std::string& text) {
    // The lookup is by object name, so it must match the name BuildLayoutPanel gives the message
    // label. With no such object the text is dropped.
    if (engine::GameObject* g = engine::GameObject::Find("LayoutMessage"))
        if (auto* t = g->GetComponent<engine::Text>()) t->text = text;
}

namespace {

// Five glyphs at the buttons' usual size would not fit a slot button.
void SmallLabel(engine::Button* button) {
    if (auto* label = button->GetComponentInChildren<engine::Text>()) label->fontSize = widgets::kSmallText;
}

}  // namespace

void BuildLayoutPanel() {
    using namespace widgets;
    NPCManager* m = NPCManager::Instance();
    ActiveDeactiveBattleStarted* layout = m ? m->Reference.get() : nullptr;
    engine::CanvasGroup* placement = layout ? layout->BattlePanel.get() : nullptr;
    if (!placement) return;
    const engine::Color color{0.22f, 0.4f, 0.3f, 0.95f};
    // On the left edge, under the picker and its stats strip and above the
    // grid's near corner, which reaches the left edge on a 4:3 screen (the
    // panel lower down covered the grid); clear of the sandbox's buttons in
    // the corner below. The message stays inside it.
    engine::GameObject* panel =
        BoxAt("LayoutPanel", placement->gameObject->transform, {0, 1}, {170, -490}, {330, 300});
    engine::Text* message = Label("LayoutMessage", panel->transform, {0, -125}, {330, 48}, "", kSmallText);
    message->bestFit = true;
    engine::Ref<engine::Text> messageRef(message);
    for (int slot = 1; slot <= kLayoutSlots; ++slot) {
        const std::string name = LayoutSlotName(slot);
        const float y = 100 - 80.0f * static_cast<float>(slot - 1);
        engine::Button* save = TextButton("LayoutSave" + std::to_string(slot), panel->transform, {-80, y},
                                          {150, 60}, "保存" + name, color);
        SmallLabel(save);
        save->onClick.AddListener([name, messageRef] {
            std::string error;
            ArmyLayout l = CurrentArmyLayout(name);
            const bool ok = SaveLayout(l, error);
            if (auto* t = messageRef.get())
                t->text = ok ? "已保存 " + std::to_string(l.units.size()) + " 个单位" : "保存失败";
        });
        engine::Button* load = TextButton("LayoutLoad" + std::to_string(slot), panel->transform, {80, y},
                                          {150, 60}, "载入" + name, color);
        SmallLabel(load);
        load->onClick.AddListener([name, messageRef] {
            std::string error;
            ArmyLayout l;
            std::string text;
            if (!LoadLayout(name, l, error)) {
                text = "没有这个布局";
            } else {
                LayoutFit fit = ApplyLayout(l);
                text = "已放置 " + std::to_string(fit.kept.size()) + " 个单位";
                if (!fit.leftOut.empty())
                    text += "，" + std::to_string(fit.leftOut.size()) + " 个未放置（见日志）";
            }
            if (auto* t = messageRef.get()) t->text = text;
        });
    }
}

}  // namespace game
