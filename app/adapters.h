// Thin calls into engine modules that the app uses directly (stored settings,
// the UI event system). Kept in one place so the driver reads the same either
// way the modules are built.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/object.h"

namespace armybattle::Modules {

bool SetDataDir(const std::string& dir);
std::vector<std::pair<std::string, int>> AllSettings();
void SetSetting(const std::string& key, int value);
int GetSetting(const std::string& key);

// Taps the centre of a UI element through the event system.
bool ClickUI(engine::GameObject* obj, std::string* error);
// The UI elements, or null when there is no UI module.
engine::Json DumpUI();

}  // namespace armybattle::Modules
