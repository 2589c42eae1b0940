// The engine's log: four levels, written to stderr (unless ARMYBATTLE_QUIET is
// set), to the run's log file when one is open, and kept in a sink that tests
// and the script driver read back. The game's own lines are at info.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug = -1, Log = 0, Warning = 1, Error = 2 };  // Log is "info"

struct LogEntry {
    LogLevel level;
    std::string text;
};

namespace Debug {
void Log(std::string_view text);
void LogWarning(std::string_view text);
void LogError(std::string_view text);
void LogDebug(std::string_view text);
void Write(LogLevel level, std::string_view text);

// Lines below `level` are neither shown, written to the file nor kept (info
// by default). Names: "error", "warning", "info", "debug".
void SetLevel(LogLevel level);
bool ParseLevel(std::string_view name, LogLevel& out);
// Opens a new log file for this run in `dir` (made if missing), keeping the
// newest `keep` files there and removing older ones. False with a reason.
bool OpenFile(const std::string& dir, int keep, std::string* path, std::string* error);
void CloseFile();

// Captured lines since start or the last ClearLog().
const std::vector<LogEntry>& Entries();
void ClearLog();
// Whether lines go to stderr as well (tests turn it off to keep output short).
void SetEcho(bool echo);
bool Contains(std::string_view fragment);
int Count(std::string_view fragment);
}  // namespace Debug

}  // namespace engine
