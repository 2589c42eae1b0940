// What keeps the data folder tidy and the player's files safe around faults:
// leftovers of killed writers, copies of rejected files, and the one notice
// when a file cannot be read at all.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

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
    std::function<void(NotSavedKind, const std::string&, const std::string&)> notSaved;
    // Reports made before a notice was installed (the folder is claimed early),
    // shown when it is.
    struct Pending {
        NotSavedKind kind;
        std::string path, reason;
    };
    std::vector<Pending> pending;
    std::set<std::string> shownWriteFailed;  // a failing file is shown once until it is written
};
NoticeState& Notice() {
    return Context::Current().Part<NoticeState>();
}
}  // namespace

int RemoveStaleTempFiles(const std::string& dir) {
    // Read through the folder's own descriptor: a link in its place, or one of
    // its entries, is never followed.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    DIR* list = ::fdopendir(fd);  // owns fd from here on
    if (!list) {
        ::close(fd);
        return 0;
    }
    // Lookups and removals through the listing's own descriptor leave its
    // reading place alone.
    const int dirFd = ::dirfd(list);
    int removed = 0;
    while (dirent* e = ::readdir(list)) {
        std::string name = e->d_name;
        if (!IsOurTempName(name)) continue;
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!Before(st.st_mtim, kProcessStart)) continue;
        if (::unlinkat(dirFd, name.c_str(), 0) == 0) {
            ++removed;
            Debug::Log("Removed " + (fs::path(dir) / name).string() + ", left by a save that did not finish");
        }
    }
    ::closedir(list);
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

void SetNotSavedNotice(std::function<void(NotSavedKind, const std::string&, const std::string&)> notice) {
    auto& n = Notice();
    n.notSaved = std::move(notice);
    if (!n.notSaved) return;
    std::vector<NoticeState::Pending> pending;
    pending.swap(n.pending);
    for (const auto& p : pending) n.notSaved(p.kind, p.path, p.reason);
}

void ReportNotSaved(NotSavedKind kind, const std::string& path, const std::string& reason) {
    auto& n = Notice();
    switch (kind) {
        case NotSavedKind::FolderInUse:
            Debug::LogError("The data folder is in use: " + reason +
                            "; this process plays on without writing progress, records, layouts or "
                            "settings there");
            break;
        case NotSavedKind::FolderRefused:
            Debug::LogError("Nothing is saved this session: " + reason);
            break;
        case NotSavedKind::WriteFailed:
            // The caller has logged the failure itself; the player hears once.
            if (!n.shownWriteFailed.insert(path).second) return;
            break;
    }
    if (n.notSaved)
        n.notSaved(kind, path, reason);
    else
        n.pending.push_back({kind, path, reason});
}

void ReportSaved(const std::string& path) {
    Notice().shownWriteFailed.erase(path);
}

namespace {
// Writes that failed and are tried again at the next safe moment, by name.
struct RetryState {
    std::vector<std::pair<std::string, std::function<bool()>>> retries;
    bool running = false;
};
RetryState& Retries() {
    return Context::Current().Part<RetryState>();
}
}  // namespace

void RetryLater(const std::string& key, std::function<bool()> retry) {
    auto& r = Retries().retries;
    for (auto& [k, fn] : r)
        if (k == key) {
            fn = std::move(retry);
            return;
        }
    r.emplace_back(key, std::move(retry));
}

void RetryPendingWrites() {
    auto& st = Retries();
    if (st.running) return;  // a retry that saves must not start the round again
    st.running = true;
    auto retries = std::move(st.retries);
    st.retries.clear();
    for (auto& [key, fn] : retries)
        if (!fn()) RetryLater(key, std::move(fn));
    st.running = false;
}

bool WritePending(const std::string& key) {
    for (const auto& [k, fn] : Retries().retries)
        if (k == key) return true;
    return false;
}

}  // namespace engine::Storage
