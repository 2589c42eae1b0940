#include "engine/core/log.h"

#include <cstdio>
#include <cstdlib>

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
        bool echo = std::getenv("ARMYBATTLE_QUIET") == nullptr;
    };
    return Context::Current().Part<EchoPart>().echo;
}
// Keep the sink bounded: a long headless run logs many lines.
constexpr size_t kMaxEntries = 200000;
}  // namespace

void Write(LogLevel level, std::string_view text) {
    auto& sink = Sink();
    if (sink.size() >= kMaxEntries) sink.erase(sink.begin(), sink.begin() + kMaxEntries / 2);
    sink.push_back({level, std::string(text)});
    if (Echo()) {
        const char* prefix =
            level == LogLevel::Error ? "[error] " : (level == LogLevel::Warning ? "[warning] " : "");
        std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(text.size()), text.data());
    }
}

void Log(std::string_view text) {
    Write(LogLevel::Log, text);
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

int Count(std::string_view fragment) {
    int n = 0;
    for (const auto& e : Sink())
        if (e.text.find(fragment) != std::string::npos) ++n;
    return n;
}

}  // namespace engine::Debug
