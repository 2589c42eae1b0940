// Stored settings: integer values by key, kept in "settings.json" in the data
// directory and written atomically on every change. An absent key reads 0 (or
// the given default).
//
// The file is read on first use and again after Storage::SetDataDir (tests get a
// clean store by pointing the data directory at a fresh folder). A file that
// cannot be read or is not a JSON object is logged, read as empty and kept as
// "settings.json.bad"; members that are not integers are logged and dropped, and
// the original file is kept as "settings.json.bad" too.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace engine::PlayerPrefs {

int GetInt(const std::string& key, int defaultValue = 0);
// Keys must be valid UTF-8 (they are JSON member names); others are refused.
void SetInt(const std::string& key, int value);
bool HasKey(const std::string& key);
void DeleteKey(const std::string& key);
void DeleteAll();
// Writes the file now (every change already does).
void Save();
// Reads the file again, dropping values that are only in memory.
void Reload();
// Every stored key with its value, sorted by key.
std::vector<std::pair<std::string, int>> All();

}  // namespace engine::PlayerPrefs
