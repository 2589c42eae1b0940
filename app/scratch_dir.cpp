/*
 * Makes, names and removes temporary folders whose names carry the pid of the process using them.
 * Before giving out a name, the code sweeps the temp folder for the same prefix, reads each owner
 * back from the folder name and deletes what dead processes left. Removal errors are ignored, so a
 * folder that cannot be deleted does not stop a run.
 */
#include "app/scratch_dir.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "engine/core/parse.h"

namespace armybattle {

namespace fs = std::filesystem;

namespace {

// The pid in "<prefix>-<pid>" or "<prefix>-<pid>-<anything>", or 0.
long long OwnerPid(const std::string& name, const std::string& prefix) {
    if (name.rfind(prefix + "-", 0) != 0) return 0;
    std::string rest = name.substr(prefix.size() + 1);
    // Without a second dash, find gives npos and substr takes the whole rest, so with prefix "run"
    // both "run-42" and "run-42-abc" give 42.
    std::optional<long long> pid = engine::ParseInt64(rest.substr(0, rest.find('-')));
    return pid && *pid > 0 ? *pid : 0;
}

bool ProcessGone(long long pid) {
    // Signal 0 delivers nothing and only tests for the process. Other errors, such as EPERM for
    // another user's process, mean it still exists, so only ESRCH counts.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Only our own folders: the temp folder is shared with other users.
bool OwnedByUs(const fs::path& dir) {
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link to a folder is not taken for one.
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

void RemoveLeftovers(const fs::path& tmp, const std::string& prefix) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(tmp, ec)) {
        long long pid = OwnerPid(e.path().filename().string(), prefix);
        // Folders with our own pid stay: other threads of a batch may be using them now.
        if (pid == 0 || pid == ::getpid() || !ProcessGone(pid) || !OwnedByUs(e.path())) continue;
        std::error_code rm;
        fs::remove_all(e.path(), rm);
    }
}

}  // namespace

std::string MakeScratchDir(const std::string& prefix) {
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) return {};
    RemoveLeftovers(tmp, prefix);
    std::string path = (tmp / (prefix + "-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    // mkdtemp replaces the XXXXXX inside path, so path holds the real name afterwards. That part
    // differs per call, which lets one process keep several folders at once.
    if (!::mkdtemp(path.data())) return {};
    return path;
}

std::string ScratchDirPath(const std::string& prefix) {
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    RemoveLeftovers(tmp, prefix);
    return (tmp / (prefix + "-" + std::to_string(::getpid()))).string();
}

void RemoveScratchDir(const std::string& dir) {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
}

}  // namespace armybattle
