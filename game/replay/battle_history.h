// The battle history: one record file per battle in the data folder's
// "BattleRecords" folder, named by a growing number, the last 50 kept.
#pragma once

#include <string>
#include <vector>

#include "game/replay/battle_record.h"

namespace game {

constexpr size_t kHistorySize = 50;
constexpr const char* kHistoryFolder = "BattleRecords";

struct HistoryEntry {
    std::string path;
    long long number = 0;
};

// The folder inside the current data folder (not created).
std::string HistoryDir();
// Record files, oldest first. Other files in the folder are ignored.
std::vector<HistoryEntry> ListHistory(const std::string& dir);
// Writes `record` atomically as the newest file, then removes the oldest
// beyond `keep`. On failure logs and returns false; older records stay.
bool AddToHistory(const std::string& dir, const BattleRecord& record, size_t keep = kHistorySize,
                  std::string* writtenPath = nullptr);

}  // namespace game
