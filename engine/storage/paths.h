// The persistent data directory and whole-file reads and writes. Every write is
// atomic: a temporary file in the same folder, flushed, then renamed over the old
// one, so a crash leaves either the old or the new content, never a mix.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine::Storage {

// Default: $XDG_DATA_HOME/armybattle, else ~/.local/share/armybattle.
void SetDataDir(const std::string& dir);
std::string DataDir();  // created on demand
std::string PathIn(const std::string& fileName);

bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error = nullptr);
std::optional<std::string> ReadFile(const std::string& path);
bool FileExists(const std::string& path);
bool RemoveFile(const std::string& path, std::string* error = nullptr);
bool RenameFile(const std::string& from, const std::string& to, std::string* error = nullptr);

// Test hook: when set, WriteFileAtomic stops right before the rename (as a crash
// there would) and reports failure.
extern bool testFailBeforeRename;

}  // namespace engine::Storage
