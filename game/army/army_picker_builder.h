// The unit picker's layout: builds the "Army" object with its class tabs, class
// panels, unit buttons, stats panel and locked-unit notice on a canvas.
#pragma once

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace game {

// Builds the picker under `canvas` (the Transform of a root UI canvas, ideally
// with a CanvasScaler at 1920 x 1080; the scene also needs an EventSystem for
// real taps). Layout, which the reward dispatcher relies on:
//   Army
//     Tabs     - one Button per class: "Ranged", "Melee", "Cavlary", "Tank",
//                "Special", "Epic"; the lockable three carry a child "lock"
//     Panels   - one class panel per class: "Ranged", "Melee", "Cavalary",
//                "Tanks", "Special", "Epic" (only "Ranged" shown at first)
//     Specification - the stats panel (ShowSpecificationOfArmyMan)
//     Locked   - the locked-epic notice, hidden
//     Highlight - the frame that marks the selected tab
// The unit buttons are made from the catalogue by ButtonsInstantiateManager
// before the first frame's updates. Returns the "Army" object; null (with a log
// line) when `canvas` is null.
engine::GameObject* BuildArmyPicker(engine::Transform* canvas);

// Registers the picker's component types for templates. Idempotent.
void RegisterPicker();

}  // namespace game
