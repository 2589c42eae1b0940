/*
 * Builds the pause menu as a full-screen dimmed panel with a column of buttons, and ties ad
 * requests to the panel's visibility. The buttons get no listeners here, so their object names are
 * what a caller has to find them by.
 */
#include "game/scenes/pause_panel.h"

#include "engine/core/engine.h"
#include "engine/ui/ui.h"
#include "game/scenes/upgrade_panel_builder.h"
#include "game/session/active_deactive_objects.h"

namespace game {

void PausePanel::OnEnable() {
    RequestAd("pat");
}

void PausePanel::OnDisable() {
    RequestAd("cpat");
}

engine::GameObject* BuildPausePanel(engine::Transform* canvas) {
    using namespace widgets;
    engine::GameObject* panel = Panel("PauseMenu", canvas, {0, 0, 0, 0.6f});
    // Inactive before the component exists, so building it requests no ad.
    panel->SetActive(false);
    panel->AddComponent<PausePanel>();
    Label("Title", panel->transform, {0, 260}, {600, 90}, "暂停 Paused", 56);
    // Button centres are 110 apart and each is 90 high, leaving gaps of 20; the outer edges at 210
    // and -210 stay inside the 460 high box.
    engine::GameObject* buttons = Box("Buttons", panel->transform, {0, -40}, {420, 460});
    const engine::Color blue{0.2f, 0.45f, 0.85f, 1};
    TextButton("ResumeBtn", buttons->transform, {0, 165}, {380, 90}, "继续 Resume", blue);
    TextButton("RetryBtn", buttons->transform, {0, 55}, {380, 90}, "重试 Retry", blue);
    TextButton("LevelSelectionBtn", buttons->transform, {0, -55}, {380, 90}, "选择关卡 Levels", blue);
    TextButton("MainMenuBtn", buttons->transform, {0, -165}, {380, 90}, "主菜单 Menu", blue);
    return panel;
}

}  // namespace game
