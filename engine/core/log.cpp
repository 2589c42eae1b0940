/*
 * Passes each log line through Write, which drops it if it is below the set level and otherwise
 * keeps it in the sink, echoes it to stderr and appends it to the open file. The functions named
 * after a level only choose that level. The sink, the echo switch, the level and the file are
 * fetched from the current Context on each call, so they are not plain globals. Contains and Count
 * search the sink, not the file.
 */
#include "engine/core/log.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "engine/core/context.h"

namespace engine::Debug {

namespace {
std::vector<LogEntry>& Sink() {
    struct SinkPart {
        std::vector<LogEntry> sink{};
    };
    return Context::Current().Part<SinkPart>().sink;
}
bool& Echo() {
    struct EchoPart {
        // Looked up once, when this part is made. Any value of the variable turns the echo off,
        // and SetEcho can change it later.
        bool echo = std::getenv("ARMYBATTLE_QUIET") == nullptr;
    };
    return Context::Current().Part<EchoPart>().echo;
}
struct FileState {
    LogLevel level = LogLevel::Log;
    // The deleter closes the file on reset, on replacement and when the part is destroyed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, std::fclose};
};
FileState& F() {
    return Context::Current().Part<FileState>();
}
const char* Prefix(LogLevel level) {
    switch (level) {
        case LogLevel::Error:
            return "[error] ";
        case LogLevel::Warning:
            return "[warning] ";
        case LogLevel::Debug:
            return "[debug] ";
        default:
            return "";
    }
}
// Keep the sink bounded: a long headless run logs many lines.
constexpr size_t kMaxEntries = 200000;
}  // namespace

void Write(LogLevel level, std::string_view text) {
    FileState& f = F();
    // Levels compare by number: with the level at Warning (1), a Log line (0) is dropped before it
    // reaches any output.
    if (level < f.level) return;
    auto& sink = Sink();
    // Drops the oldest 100000 lines in one go, so the costly shift is rare. Entries and Count no
    // longer see them.
    if (sink.size() >= kMaxEntries) sink.erase(sink.begin(), sink.begin() + kMaxEntries / 2);
    sink.push_back({level, std::string(text)});
    // A string_view need not end in a NUL, so its length is passed along.
    if (Echo()) std::fprintf(stderr, "%s%.*s\n", Prefix(level), static_cast<int>(text.size()), text.data());
    if (f.file) {
        std::fprintf(f.file.get(), "%s%.*s\n", Prefix(level), static_cast<int>(text.size()), text.data());
        // Flushed line by line so that the file is complete up to a crash.
        std::fflush(f.file.get());
    }
}

void SetLevel(LogLevel level) {
    F().level = level;
}

bool ParseLevel(std::string_view name, LogLevel& out) {
    if (name == "error")
        out = LogLevel::Error;
    else if (name == "warning")
        out = LogLevel::Warning;
    else if (name == "info")
        out = LogLevel::Log;
    else if (name == "debug")
        out = LogLevel::Debug;
    else
        return false;
    return true;
}

bool OpenFile(const std::string& dir, int keep, std::string* path, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        if (error) *error = "cannot make " + dir + ": " + ec.message();
        return false;
    }
    // Names sort by time, so the oldest go first.
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char name[96];
    // The process id keeps two runs started in the same second from sharing a file.
    std::snprintf(name, sizeof name, "armybattle-%04d%02d%02d-%02d%02d%02d-%d.log", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(::getpid()));
    const std::string full = (fs::path(dir) / name).string();
    // "e" closes the file in programs this process starts.
    std::FILE* file = std::fopen(full.c_str(), "we");
    if (!file) {
        if (error) *error = "cannot write " + full;
        return false;
    }
    // An earlier file is closed only now, so a failed open leaves it in use.
    F().file.reset(file);
    if (path) *path = full;
    std::vector<std::string> logs;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (n.rfind("armybattle-", 0) == 0 && n.size() > 4 && n.compare(n.size() - 4, 4, ".log") == 0 &&
            !it->is_symlink(ec))
            logs.push_back(it->path().string());
    }
    std::sort(logs.begin(), logs.end());
    // The new file is in the list as well. With 5 logs and `keep` at 3, indexes 0 and 1 go; a
    // `keep` below 1 counts as 1. Failures here do not fail the call.
    for (size_t i = 0; i + static_cast<size_t>(std::max(keep, 1)) < logs.size(); ++i) fs::remove(logs[i], ec);
    return true;
}

void CloseFile() {
    F().file.reset();
}

void Log(std::string_view text) {
    Write(LogLevel::Log, text);
}
void LogDebug(std::string_view text) {
    Write(LogLevel::Debug, text);
}
void LogWarning(std::string_view text) {
    Write(LogLevel::Warning, text);
}
void LogError(std::string_view text) {
    Write(LogLevel::Error, text);
}
const std::vector<LogEntry>& Entries() {
    return Sink();
}
void ClearLog() {
    Sink().clear();
}
void SetEcho(bool echo) {
    Echo() = echo;
}

bool Contains(std::string_view fragment) {
    return Count(fragment) > 0;
}

// Counts lines, not occurrences: a line holding the fragment twice adds one.
int Count(std::string_view fragment) {
    int n = 0;
    for (const auto& e : Sink())
        if (e.text.find(fragment) != std::string::npos) ++n;
    return n;
}

}  // namespace engine::Debug
