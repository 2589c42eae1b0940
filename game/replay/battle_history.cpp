/*
 * Keeps battle records as numbered files in one folder, with the number in the file name as the
 * only index. AddToHistory lists the folder, writes the record under the next number and then
 * removes the oldest files beyond the limit. Nothing is cached, so each call sees the folder as it
 * is on disk.
 */
#include "game/replay/battle_history.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/storage/paths.h"

namespace game {

namespace fs = std::filesystem;

namespace {
// "battle-00000042.json" -> 42; -1 for any other name.
long long NumberOf(const std::string& name) {
    constexpr size_t kDigits = 8;
    // The exact length is 20: 7 for "battle-", 8 digits and 5 for ".json". It is tested first, so
    // the later indexing stays in range.
    if (name.size() != 7 + kDigits + 5 || name.rfind("battle-", 0) != 0 ||
        name.compare(name.size() - 5, 5, ".json") != 0)
        return -1;
    long long n = 0;
    for (size_t i = 7; i < 7 + kDigits; ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}
}  // namespace

std::string HistoryDir() {
    return engine::Storage::PathIn(kHistoryFolder);
}

std::vector<HistoryEntry> ListHistory(const std::string& dir) {
    std::vector<HistoryEntry> out;
    std::error_code ec;
    // A link in the folder's place is not followed: its files are not ours.
    if (fs::is_symlink(fs::symlink_status(dir, ec))) {
        engine::Debug::LogWarning("Battle records not read: " + dir + " is a symbolic link");
        return out;
    }
    // Errors go to ec instead of being thrown; a folder that does not exist simply gives an empty
    // list.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        long long n = NumberOf(it->path().filename().string());
        // symlink_status looks at the entry itself, so a link to a file is skipped as well.
        if (n >= 0 && fs::is_regular_file(it->symlink_status(ec))) out.push_back({it->path().string(), n});
    }
    // Directory order is unspecified, and AddToHistory relies on the last entry having the highest
    // number.
    std::sort(out.begin(), out.end(),
              [](const HistoryEntry& a, const HistoryEntry& b) { return a.number < b.number; });
    return out;
}

bool AddToHistory(const std::string& dir, const BattleRecord& record, size_t keep, std::string* writtenPath) {
    std::string error;
    if (!engine::Storage::CreateFolder(dir, &error)) {
        engine::Debug::LogWarning("Battle record not written: " + error);
        return false;
    }
    std::vector<HistoryEntry> entries = ListHistory(dir);
    // Taken from the highest number and not from the count, so gaps left by removed files do not
    // lead to a name already in use.
    const long long next = entries.empty() ? 1 : entries.back().number + 1;
    char name[32];
    std::snprintf(name, sizeof name, "battle-%08lld.json", next % 100000000);
    const std::string path = (fs::path(dir) / name).string();
    if (!engine::Storage::WriteFileAtomic(path, engine::DumpJson(RecordToJson(record)), &error)) {
        engine::Debug::LogWarning("Battle record not written: " + error);
        return false;
    }
    if (writtenPath) *writtenPath = path;
    // The new file counts towards the limit: with 50 files on disk and keep at 50, the list has 51
    // entries and only the first is removed. Writing i + keep avoids an unsigned subtraction that
    // would wrap for short lists.
    entries.push_back({path, next});
    // Oldest first: only after the new record is safely on disk.
    for (size_t i = 0; i + keep < entries.size(); ++i) engine::Storage::RemoveFile(entries[i].path);
    return true;
}

}  // namespace game
