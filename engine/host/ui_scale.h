// The UI scale setting: a percentage from 80 to 150 kept as the stored setting
// "UIScale" (absent: 100).
#pragma once

namespace engine::UiScale {

constexpr int kMinPercent = 80, kMaxPercent = 150, kDefaultPercent = 100;

// The stored percentage, clamped into the range (a hand-edited file cannot
// make the screens unusable).
int Percent();
// Stores the percentage (clamped) and applies it at once.
void SetPercent(int percent);
// Applies the stored percentage to the canvases.
void ApplyStored();

}  // namespace engine::UiScale
