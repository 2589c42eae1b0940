#include "engine/storage/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "engine/core/log.h"

namespace fs = std::filesystem;

namespace engine::Storage {

bool testFailBeforeRename = false;
std::function<void(const std::string&)> testBeforeRename;
std::function<int(const std::string&)> testReadError;

namespace {
struct DirState {
    std::string override;
    unsigned generation = 0;
    std::set<std::string> warnedUncreatable;  // one warning per folder, not per write
    std::set<std::string> swept;              // folders already cleared of stale temp files
};
DirState& Dir() {
    static DirState s;
    return s;
}

std::string DefaultDir() {
    // Relative XDG paths are to be ignored, as the base-directory rules say.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return (fs::path(xdg) / "armybattle").string();
    const char* home = std::getenv("HOME");
    if (home && *home) return (fs::path(home) / ".local" / "share" / "armybattle").string();
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    return ((ec ? fs::path("/tmp") : tmp) / "armybattle").string();
}

// `err` is read by the caller before anything else can change errno.
std::string SysError(int err, const std::string& what) {
    return what + ": " + std::strerror(err);
}

bool WriteAll(int fd, std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;  // no progress: never spin on it
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Makes a rename or new file in `dir` itself durable; without it a power cut can
// bring the old directory entry back.
void SyncDirectory(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#if defined(__EMSCRIPTEN__)
    // In the browser files live in memory; the page copies the data folder to
    // IndexedDB, so a reload keeps what was just written.
    EM_ASM({
        if (Module.armybattleFlush) Module.armybattleFlush();
    });
#endif
}

// The replaced file's permissions, or what a plain create would give.
mode_t ModeFor(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteTemp(int fd, const std::string& path, std::string_view data, std::string& why) {
    if (::fchmod(fd, ModeFor(path)) != 0) {
        int err = errno;
        why = SysError(err, "cannot set the permissions of the temporary file");
        return false;
    }
    if (!WriteAll(fd, data)) {
        int err = errno;
        why = SysError(err, "cannot write the temporary file");
        return false;
    }
    if (::fsync(fd) != 0) {
        int err = errno;
        why = SysError(err, "cannot flush the temporary file");
        return false;
    }
    return true;
}
}  // namespace

void SetDataDir(const std::string& dir) {
    Dir().override = dir;
    ++Dir().generation;
}

std::string ResolveDataDir() {
    return Dir().override.empty() ? DefaultDir() : Dir().override;
}

unsigned DataDirGeneration() {
    return Dir().generation;
}

std::string DataDir() {
    std::string dir = ResolveDataDir();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec && Dir().warnedUncreatable.insert(dir).second)
        Debug::LogWarning("Cannot create the data folder " + dir + ": " + ec.message());
    if (!ec && Dir().swept.insert(dir).second) RemoveStaleTempFiles(dir);
    return dir;
}

std::string PathIn(const std::string& fileName) {
    std::string dir = DataDir();
    if (!dir.empty() && dir.back() == '/') return dir + fileName;
    return dir + "/" + fileName;
}

bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error) {
    fs::path target(path);
    if (path.empty() || !target.has_filename()) {
        if (error) *error = "not a file path: \"" + path + "\"";
        return false;
    }
    fs::path dir = target.parent_path();
    // Same folder, so the rename never crosses file systems; unique, so two
    // writers never share a temporary file.
    std::string temp = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        if (error) *error = SysError(err, "cannot create a temporary file beside " + path);
        return false;
    }
    std::string why;
    bool ok = WriteTemp(fd, path, data, why);
    if (::close(fd) != 0 && ok) {
        ok = false;
        int err = errno;
        why = SysError(err, "cannot close the temporary file");
    }
    if (ok && testBeforeRename) testBeforeRename(temp);
    if (ok && testFailBeforeRename) {
        ok = false;
        why = "stopped before the rename (test)";
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        int err = errno;
        why = SysError(err, "cannot replace " + path);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        if (error) *error = why;
        return false;
    }
    SyncDirectory(dir);
    return true;
}

namespace {
int InjectedReadError(const std::string& path) {
    return testReadError ? testReadError(path) : 0;
}
}  // namespace

FileState ProbeFile(const std::string& path, std::string* reason) {
    struct stat st {};
    int err = InjectedReadError(path);
    if (err == 0 && ::stat(path.c_str(), &st) != 0) err = errno;
    if (err == ENOENT || err == ENOTDIR) return FileState::Missing;
    if (err != 0) {
        if (reason) *reason = std::strerror(err);
        return FileState::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        if (reason) *reason = S_ISDIR(st.st_mode) ? "a folder is in its place" : "not a regular file";
        return FileState::Unreadable;
    }
    return FileState::Readable;
}

std::optional<std::string> ReadFile(const std::string& path, std::string* error) {
    if (int injected = InjectedReadError(path)) {
        if (error) *error = SysError(injected, "cannot open " + path);
        return std::nullopt;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        if (error) *error = SysError(err, "cannot open " + path);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = path + " is not a regular file";
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            if (error) *error = SysError(err, "cannot read " + path);
            ::close(fd);
            return std::nullopt;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool RemoveFile(const std::string& path, std::string* error) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    int err = errno;
    if (error) *error = SysError(err, "cannot delete " + path);
    return false;
}

bool RenameFile(const std::string& from, const std::string& to, std::string* error) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        int err = errno;
        if (error) *error = SysError(err, "cannot rename " + from + " to " + to);
        return false;
    }
    SyncDirectory(fs::path(to).parent_path());
    return true;
}

}  // namespace engine::Storage
