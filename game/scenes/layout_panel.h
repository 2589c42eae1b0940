// The layout slots of the placement screen: save the placed army to a slot,
// place a slot's layout. Hidden with the placement layout when the battle starts.
#pragma once

#include <string>

namespace game {

constexpr int kLayoutSlots = 3;

// Adds "LayoutPanel" to the placement panel of the current battle scene.
void BuildLayoutPanel();
// Shows `text` on the panel's message line when a panel is up.
void ShowLayoutMessage(const std::string& text);
// The layout name of a slot (1-based): "布局1".
const char* LayoutSlotName(int slot);

}  // namespace game
