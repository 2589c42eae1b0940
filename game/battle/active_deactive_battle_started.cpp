/*
 * Moves the screen between layouts by setting canvas groups and enabling one of two camera
 * behaviours. Both entry points hide BattlePanel, turn cam off and control on; they differ in
 * OtherPanel, which HideBattlePanel shows and ShowBattlePanel hides. Unset references are skipped.
 */
#include "game/battle/active_deactive_battle_started.h"

#include "engine/ui/canvas.h"

namespace game {

namespace {
void SetGroup(const engine::Ref<engine::CanvasGroup>& ref, float alpha, bool live) {
    if (auto* g = ref.get()) {
        g->alpha = alpha;
        g->interactable = live;
        g->blocksRaycasts = live;
    }
}
void Switch(const engine::Ref<engine::Behaviour>& ref, bool on) {
    if (auto* b = ref.get()) b->SetEnabled(on);
}
}  // namespace

void ActiveDeactiveBattleStarted::HideBattlePanel(bool /*check*/) {
    SetGroup(BattlePanel, 0, false);
    SetGroup(OtherPanel, 1, true);
    Switch(control, true);
    Switch(cam, false);
}

void ActiveDeactiveBattleStarted::ShowBattlePanel() {
    SetGroup(BattlePanel, 0, false);
    SetGroup(OtherPanel, 0, false);
    Switch(cam, false);
    Switch(control, true);
}

}  // namespace game
