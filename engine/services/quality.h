// Engine quality levels: six named steps the renderer maps to its settings.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

namespace QualitySettings {
int GetQualityLevel();
// Out of range levels are clamped, with a warning. Listeners run on a change.
void SetQualityLevel(int level, bool applyExpensiveChanges = true);
// "Very Low", "Low", "Medium", "High", "Very High", "Ultra".
const std::vector<std::string>& names();
int count();
// The level at start-up and after Engine::Reset (set by the frontend).
void SetDefaultLevel(int level);
int defaultLevel();
// fn(newLevel, applyExpensiveChanges); returns a handle for RemoveChangedListener.
int AddChangedListener(std::function<void(int, bool)> fn);
void RemoveChangedListener(int handle);
// Back to the default level (listeners told); run on Engine::Reset.
void ResetToDefault();
}  // namespace QualitySettings

}  // namespace engine
