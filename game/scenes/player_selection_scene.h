// The epic unit store's scene, "PlayerSelection" (build index 3), and the
// start-up registration of the meta screens.
#pragma once

namespace game {

constexpr const char* kPlayerSelectionScene = "PlayerSelection";

// Lays out the store into the current scene: a show room with one model per
// epic unit of the catalogue (in catalogue order, each named with its
// character ID), the store canvas "Canvas" and the controller object
// "ZUV_PlayerSelection".
void BuildPlayerSelectionScene();

// Registers the "PlayerSelection" scene builder and the component types of
// the upgrades, the store and the screen helpers ("UpgradeCharacters",
// "UpgradeInfo", "UpgradeLogic", "ZUV_PlayerSelection", "ActiveDeactiveObjects",
// "ActiveObjs", "HideText", "PausePanel", "ChangeTexture", "ScreenshotManager",
// "Test"). Idempotent.
void RegisterMeta();

}  // namespace game
