// Army layouts in the placement of a level or sandbox: the placed army taken
// as a layout, and a layout placed as far as the level allows (its cash and
// cap, the player's unlocked classes, bought epic units and upgrade levels).
#pragma once

#include <string>
#include <vector>

#include "game/replay/army_layout.h"

namespace game {

// The rules of the current placement; false outside a placement scene.
bool CurrentLayoutRules(LayoutRules& out);
// The units placed so far (team A, and team B in sandbox), in placing order.
ArmyLayout CurrentArmyLayout(const std::string& name);
// Places what the rules allow; the rest is returned with the reasons and
// logged. Nothing is placed once the battle started.
LayoutFit ApplyLayout(const ArmyLayout& layout);

// A layout file dropped on the window: checked field by field, kept among the
// saved layouts under its name, and placed when a placement is open. Returns
// the message shown to the player; a refused file changes nothing.
std::string ImportDroppedLayout(const std::string& path);

// A layout to place once the next placement scene is up (history Retry).
void SetPendingLayout(ArmyLayout layout);
// Called when a placement scene was built, and at the end of every frame,
// where it places a pending layout once the placement is ready.
void NotePlacementSceneBuilt();
void PlacePendingLayout();

}  // namespace game
