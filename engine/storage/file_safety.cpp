// What keeps the data folder tidy and the player's files safe around faults:
// leftovers of killed writers, copies of rejected files, and the one notice
// when a file cannot be read at all.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>

#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/storage/paths.h"

namespace fs = std::filesystem;

namespace engine::Storage {

namespace {
// Taken when the program starts: a temp file last written before then can only
// belong to a writer that is gone.
const timespec kProcessStart = [] {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t;
}();

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool IsTempSuffixChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// ".NAME.tmp-XXXXXX", the mkostemp template of WriteFileAtomic.
bool IsOurTempName(const std::string& name) {
    constexpr std::string_view kMark = ".tmp-";
    constexpr size_t kSuffix = 6;
    if (name.size() < 1 + 1 + kMark.size() + kSuffix || name[0] != '.') return false;
    size_t mark = name.size() - kSuffix - kMark.size();
    if (name.compare(mark, kMark.size(), kMark) != 0) return false;
    for (size_t i = name.size() - kSuffix; i < name.size(); ++i)
        if (!IsTempSuffixChar(name[i])) return false;
    return mark > 1;  // a name between the dot and the mark
}

struct NoticeState {
    std::function<void(const std::string&, const std::string&)> notice;
};
NoticeState& Notice() {
    return Context::Current().Part<NoticeState>();
}
}  // namespace

int RemoveStaleTempFiles(const std::string& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    int removed = 0;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!IsOurTempName(name)) continue;
        std::string path = it->path().string();
        struct stat st {};
        // lstat: a link of that name is not ours to follow or remove.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!Before(st.st_mtim, kProcessStart)) continue;
        if (::unlink(path.c_str()) == 0) {
            ++removed;
            Debug::Log("Removed " + path + ", left by a save that did not finish");
        }
    }
    return removed;
}

std::string KeptRejectedName(const std::string& path, int index) {
    return index == 0 ? path + ".bad" : path + ".bad." + std::to_string(index);
}

bool KeepRejectedFile(const std::string& path, const std::optional<std::string>& text, bool move,
                      std::string* keptAs, std::string* error) {
    std::string why;
    // The first free slot; when every slot is taken the oldest one gives way.
    auto taken = [&](int i) {
        std::error_code ec;
        return fs::symlink_status(KeptRejectedName(path, i), ec).type() != fs::file_type::not_found;
    };
    int free = 0;
    while (free < kKeptRejected && taken(free)) ++free;
    if (free == kKeptRejected) {
        free = kKeptRejected - 1;
        if (!RemoveFile(KeptRejectedName(path, free), &why)) {
            if (error) *error = why;
            return false;
        }
    }
    // Move the newer copies up by one, newest last, so .bad is free for this one.
    for (int i = free - 1; i >= 0; --i)
        if (!RenameFile(KeptRejectedName(path, i), KeptRejectedName(path, i + 1), &why)) {
            if (error) *error = why;
            return false;
        }
    std::string bad = KeptRejectedName(path, 0);
    bool kept = move && RenameFile(path, bad, &why);
    if (!kept && text) kept = WriteFileAtomic(bad, *text, &why);
    if (!kept) {
        if (error) *error = why.empty() ? "nothing to copy" : why;
        return false;
    }
    if (keptAs) *keptAs = bad;
    return true;
}

void SetSavingOffNotice(std::function<void(const std::string&, const std::string&)> notice) {
    Notice().notice = std::move(notice);
}

void ReportSavingOff(const std::string& path, const std::string& reason) {
    Debug::LogError("Cannot read " + path + " (" + reason +
                    "); it is left exactly as it is and nothing is saved to it this session");
    if (Notice().notice) Notice().notice(path, reason);
}

}  // namespace engine::Storage
