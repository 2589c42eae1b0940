// The upgrade panel of the main menu: one row per regular unit type of the
// save record's roster, with its stats, level count and an upgrade button
// labelled with the next level's gem price.
#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/ui/widgets.h"

namespace engine {
class Button;
class GameObject;
class Image;
class Prefab;
class Text;
class Transform;
}  // namespace engine

namespace game {

// Builds the panel "Upgrade" under `canvas` (stretched over it) and returns it,
// inactive: the main menu shows it through ActiveDeactiveObjects::ShowPanel,
// and the rows are built the first time it is shown. Inside:
//   "Gems"         text: the player's gems, every frame;
//   "Rows"         container of the rows (UpgradeCharacters::parent);
//   "notEnough"    inactive notice for too few gems, closed by its "OkBtn";
//   "UpgradeBackBtn" back button.
// With `backPanel` carrying an ActiveDeactiveObjects, the back button calls its
// HidePanel(Upgrade); otherwise it only hides the upgrade panel and the caller
// may bind it to something else.
engine::GameObject* BuildUpgradePanel(engine::Transform* canvas, engine::GameObject* backPanel = nullptr);

// The row template the panel uses ("UI/UpgradeRow"): an UpgradeInfo with the
// texts "TroopName", "Health", "Damage", "Speed", "LevelCount", the image
// "Icon" and the button "UpgradeBtn" with its label "Label".
const engine::Prefab* UpgradeRowPrefab();

// A short notice over a screen each time the player's gems go down while it
// is open ("升级成功 -120"): a clear moment for a purchase that happens at the
// tap. Named "SpendNotice", hidden until then.
engine::GameObject* AddSpendNotice(engine::Transform* parent, const std::string& text, engine::Vector2 pos);

// The widget makers and skin every screen shares.
namespace widgets = engine::widgets;

}  // namespace game
