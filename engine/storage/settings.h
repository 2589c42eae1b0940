// Stored settings: integer values by key, kept in "settings.json" in the data
// directory and written atomically on every change. An absent key reads 0.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace engine::PlayerPrefs {

int GetInt(const std::string& key, int defaultValue = 0);
void SetInt(const std::string& key, int value);
bool HasKey(const std::string& key);
void DeleteKey(const std::string& key);
void DeleteAll();
void Save();
// Reads the file again (also done after the data directory changes).
void Reload();
std::vector<std::pair<std::string, int>> All();

}  // namespace engine::PlayerPrefs

namespace engine {
void InstallStorage();
}
