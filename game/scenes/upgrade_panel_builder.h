// The upgrade panel of the main menu: one row per regular unit type of the
// save record's roster, with its stats, level count and an upgrade button
// labelled with the next level's gem price.
#pragma once

#include <string>

#include "engine/core/math.h"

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

// Small widget makers shared by the builders of the meta screens. Every object
// is on the UI layer with a RectTransform; positions are anchored positions in
// canvas units.
namespace widgets {
engine::GameObject* Panel(const std::string& name, engine::Transform* parent, engine::Color color);
engine::GameObject* Box(const std::string& name, engine::Transform* parent, engine::Vector2 pos,
                        engine::Vector2 size);
engine::Text* Label(const std::string& name, engine::Transform* parent, engine::Vector2 pos,
                    engine::Vector2 size, const std::string& text, int fontSize = 28);
engine::Image* Picture(const std::string& name, engine::Transform* parent, engine::Vector2 pos,
                       engine::Vector2 size, engine::Color color);
// A screen canvas whose whole reference layout fits any screen shape, so
// nothing laid out in it is cut off on a 4:3 or an ultra-wide screen.
engine::GameObject* FittedCanvas(const std::string& name = "Canvas");
// A button with an image and a stretched text child "Label".
engine::Button* TextButton(const std::string& name, engine::Transform* parent, engine::Vector2 pos,
                           engine::Vector2 size, const std::string& text, engine::Color color);
}  // namespace widgets

}  // namespace game
