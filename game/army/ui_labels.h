// Shown texts of the screens that are data, not code: tab and stat labels and
// the like, from the content asset "UI/Labels" (key to text). Object names and
// the catalogue's names stay as they are; only what the player reads changes.
#pragma once

#include <string>

namespace game {

// The text for `key`, or `fallback` when the asset has none.
std::string UiLabel(const std::string& key, const std::string& fallback);

}  // namespace game
