// The persistent data directory and whole-file reads and writes. Every write is
// atomic: a temporary file in the same folder, flushed to disk, then renamed over
// the old one, so a crash leaves either the old or the new content, never a mix.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine::Storage {

// Default: $XDG_DATA_HOME/armybattle (an absolute XDG_DATA_HOME only), else
// ~/.local/share/armybattle. An empty `dir` goes back to the default. Setting the
// folder, even to the same one, makes the stored settings read their file again.
void SetDataDir(const std::string& dir);
// The folder, created on demand with its parents.
std::string DataDir();
// The folder DataDir() stands for, without touching the disk.
std::string ResolveDataDir();
// Counts SetDataDir calls, so caches of files in the folder know to drop out.
unsigned DataDirGeneration();
// The folder joined with `fileName`: a separator unless the folder ends with one.
std::string PathIn(const std::string& fileName);

// Replaces `path` with `data`. On failure returns false with a message in
// `error`, removes its temporary file and leaves the old file as it was. The
// file keeps the mode of the file it replaces.
bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error = nullptr);
// The whole file; nothing when it is missing, not a regular file or unreadable.
std::optional<std::string> ReadFile(const std::string& path, std::string* error = nullptr);
// True for an existing regular file (a folder of that name is not a file).
bool FileExists(const std::string& path);
// A file that is already gone counts as removed.
bool RemoveFile(const std::string& path, std::string* error = nullptr);
bool RenameFile(const std::string& from, const std::string& to, std::string* error = nullptr);

// Test hooks for crash tests. `testFailBeforeRename` makes WriteFileAtomic stop
// right before the rename and report failure (the temporary file is removed).
// `testBeforeRename`, when set, is called at that point with the temporary file's
// path, the new content already flushed; a child process can _exit() in it to
// leave the disk exactly as a crash there would.
extern bool testFailBeforeRename;
extern std::function<void(const std::string& tempPath)> testBeforeRename;

}  // namespace engine::Storage
