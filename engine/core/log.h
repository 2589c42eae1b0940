// The engine's log: three levels, written to stderr and kept in a sink that
// tests and the script driver read back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Log = 0, Warning = 1, Error = 2 };

struct LogEntry {
    LogLevel level;
    std::string text;
};

namespace Debug {
void Log(std::string_view text);
void LogWarning(std::string_view text);
void LogError(std::string_view text);
void Write(LogLevel level, std::string_view text);

// Captured lines since start or the last ClearLog().
const std::vector<LogEntry>& Entries();
void ClearLog();
// Whether lines go to stderr as well (tests turn it off to keep output short).
void SetEcho(bool echo);
bool Contains(std::string_view fragment);
int Count(std::string_view fragment);
}  // namespace Debug

}  // namespace engine
