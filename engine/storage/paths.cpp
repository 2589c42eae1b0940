#include "engine/storage/paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "engine/core/context.h"
#include "engine/core/log.h"

namespace fs = std::filesystem;

namespace {
// In the browser files live in memory; the page copies the data folder to
// IndexedDB, so a reload keeps what was just written. Nothing on the desktop.
void FlushToPage() {
#if defined(__EMSCRIPTEN__)
    EM_ASM({
        if (Module.armybattleFlush) Module.armybattleFlush();
    });
#endif
}
}  // namespace

namespace engine::Storage {

bool testFailBeforeRename = false;
// Gets the path of the temporary file once it is complete and closed, just before the rename.
std::function<void(const std::string&)> testBeforeRename;
// A non-zero result is used as the errno of a failed read; 0 lets the real call go ahead.
std::function<int(const std::string&)> testReadError;

namespace {
// Process-wide on purpose: the folder lock belongs to the process (a second
// lock on the same file from this process would shut itself out).
struct DirState {
    std::string override;
    unsigned generation = 0;
    std::set<std::string> warnedUncreatable;  // one warning per folder, not per write
    std::set<std::string> swept;              // folders already cleared of stale temp files
    // The folder this process has claimed (taken the lock of, or found taken).
    std::string claimed;
    unsigned claimedGeneration = ~0u;
    int lockFd = -1;
    pid_t lockPid = 0;  // a forked child shares the lock and must not drop it
    // Why nothing may be written in the claimed folder; empty when we own it.
    std::string readOnly;
};
DirState& Dir() {
    return Context::Current().Part<DirState>();
}

// The game's folder under an XDG base directory: $VAR/armybattle when VAR is
// absolute (relative ones are to be ignored, as the base-directory rules
// say), else ~/HOME_REL/armybattle; empty without either.
std::string XdgDir(const char* var, const fs::path& homeRelative) {
    const char* xdg = std::getenv(var);
    if (xdg && xdg[0] == '/') return (fs::path(xdg) / "armybattle").string();
    const char* home = std::getenv("HOME");
    if (home && *home) return (fs::path(home) / homeRelative / "armybattle").string();
    return {};
}

std::string DefaultDir() {
    if (std::string dir = XdgDir("XDG_DATA_HOME", fs::path(".local") / "share"); !dir.empty()) return dir;
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    return ((ec ? fs::path("/tmp") : tmp) / "armybattle").string();
}

// `err` is read by the caller before anything else can change errno.
std::string SysError(int err, const std::string& what) {
    return what + ": " + std::strerror(err);
}

// A write may take fewer bytes than asked: if 65536 of 100000 go out, the next turn sends the
// other 34464. On failure errno is left set for the caller.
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

bool WriteTemp(int fd, mode_t mode, std::string_view data, std::string& why) {
    if (::fchmod(fd, mode) != 0) {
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
    // An empty string goes back to the default folder.
    Dir().override = dir;
    ++Dir().generation;
}

std::string ResolveDataDir() {
    return Dir().override.empty() ? DefaultDir() : Dir().override;
}

std::string ResolveSettingsDir() {
    if (!Dir().override.empty()) return Dir().override;
    if (std::string dir = XdgDir("XDG_CONFIG_HOME", ".config"); !dir.empty()) return dir;
    return DefaultDir();  // no home: beside the data
}

std::string ResolveLogDir() {
    if (!Dir().override.empty()) return (fs::path(Dir().override) / "logs").string();
    if (std::string dir = XdgDir("XDG_STATE_HOME", fs::path(".local") / "state"); !dir.empty())
        return (fs::path(dir) / "logs").string();
    return (fs::path(DefaultDir()) / "logs").string();  // no home: beside the data
}

std::string SettingsPathIn(const std::string& fileName) {
    std::string dir = ResolveSettingsDir();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec && Dir().warnedUncreatable.insert(dir).second)
        Debug::LogWarning("Cannot create the settings folder " + dir + ": " + ec.message());
    if (!ec && Dir().swept.insert(dir).second) RemoveStaleTempFiles(dir);
    return (fs::path(dir) / fileName).string();
}

unsigned DataDirGeneration() {
    return Dir().generation;
}

namespace {
constexpr const char* kLockName = ".lock";

int OpenFolderNoFollow(int at, const char* name) {
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Why `name` in `at` cannot be opened as a folder, naming a link as such.
std::string FolderError(int at, const std::string& name, const std::string& shown, int err) {
    struct stat st {};
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return shown + " is a symbolic link; the game does not follow links out of its data folder";
    return SysError(err, "cannot open the folder " + shown);
}

void ReleaseLock() {
    auto& d = Dir();
    if (d.lockFd < 0) return;
    // Closing a copy inherited through fork leaves the parent's lock in place;
    // unlocking it would not.
    if (d.lockPid == ::getpid()) ::flock(d.lockFd, LOCK_UN);
    ::close(d.lockFd);
    d.lockFd = -1;
}

std::string LockHolder(int fd) {
    char buf[32] = {};
    ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    std::string pid = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    return pid.empty() ? std::string() : " (process " + pid + ")";
}

void SweepFolders(int dirFd, const std::string& dir) {
    if (Dir().swept.insert(dir).second) RemoveStaleTempFiles(dir);
    // Every real sub-folder too: records and layouts are written there.
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        std::string name = it->path().filename().string();
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (Dir().swept.insert(it->path().string()).second) RemoveStaleTempFiles(it->path().string());
    }
}

// Takes the folder's lock for as long as this process uses the folder, so a
// second game on the same folder cannot overwrite what the first one saves.
void Claim(const std::string& dir) {
    auto& d = Dir();
    ReleaseLock();
    d.claimed = dir;
    d.claimedGeneration = d.generation;
    d.readOnly.clear();
    int dirFd = OpenFolderNoFollow(AT_FDCWD, dir.c_str());
    if (dirFd < 0) {
        int err = errno;
        struct stat st {};
        if (::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            d.readOnly = "the data folder " + dir + " is a symbolic link, which the game does not follow";
            ReportNotSaved(NotSavedKind::FolderRefused, dir, d.readOnly);
        } else if (d.warnedUncreatable.insert(dir).second) {
            Debug::LogWarning(SysError(err, "Cannot open the data folder " + dir));
        }
        return;
    }
    d.lockFd = ::openat(dirFd, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (d.lockFd < 0) {
        // A folder we cannot even create a file in: its writes fail and say so.
        int err = errno;
        Debug::LogWarning(SysError(err, "Cannot lock the data folder " + dir));
    } else if (::flock(d.lockFd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        if (err == EWOULDBLOCK) {
            d.readOnly =
                "another armybattle process" + LockHolder(d.lockFd) + " is using the data folder " + dir;
            ::close(d.lockFd);
            d.lockFd = -1;
            ReportNotSaved(NotSavedKind::FolderInUse, dir, d.readOnly);
            ::close(dirFd);
            return;
        }
        Debug::LogWarning(SysError(err, "Cannot lock the data folder " + dir));
    } else {
        d.lockPid = ::getpid();
        std::string pid = std::to_string(d.lockPid) + "\n";
        if (::ftruncate(d.lockFd, 0) == 0) (void)!::pwrite(d.lockFd, pid.data(), pid.size(), 0);
    }
    SweepFolders(dirFd, dir);
    ::close(dirFd);
}
}  // namespace

std::string DataDir() {
    std::string dir = ResolveDataDir();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec && Dir().warnedUncreatable.insert(dir).second)
        Debug::LogWarning("Cannot create the data folder " + dir + ": " + ec.message());
    if (!ec && (Dir().claimed != dir || Dir().claimedGeneration != Dir().generation)) Claim(dir);
    return dir;
}

bool DataDirWritable(std::string* why) {
    DataDir();
    if (why) *why = Dir().readOnly;
    return Dir().readOnly.empty();
}

void ReleaseDataDir() {
    ReleaseLock();
    Dir().claimed.clear();
    Dir().claimedGeneration = ~0u;
    Dir().readOnly.clear();
}

std::string PathIn(const std::string& fileName) {
    std::string dir = DataDir();
    if (!dir.empty() && dir.back() == '/') return dir + fileName;
    return dir + "/" + fileName;
}

namespace {
// A path inside the data folder, as the folders below it and the file name.
struct InData {
    std::vector<std::string> folders;
    std::string name;
};

std::optional<InData> InsideDataDir(const std::string& path) {
    std::string dir = fs::path(ResolveDataDir()).lexically_normal().string();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::string p = fs::path(path).lexically_normal().string();
    if (p.size() <= dir.size() + 1 || p.compare(0, dir.size(), dir) != 0 || p[dir.size()] != '/') return {};
    InData in;
    for (const fs::path& part : fs::path(p.substr(dir.size() + 1))) {
        std::string s = part.string();
        if (s.empty() || s == "." || s == "..") return {};
        in.folders.push_back(s);
    }
    if (in.folders.empty()) return {};
    in.name = in.folders.back();
    in.folders.pop_back();
    return in;
}

// The folder holding `path`, opened from the data folder down without
// following a link at any step; created when `create`. -1 with `error` set
// when it cannot be (a link, a file in its place, the folder in use by
// another process), or when it is missing and `missing` is given (then set).
int OpenDataFolder(const InData& in, bool create, std::string& error, bool* missing = nullptr) {
    std::string dir = DataDir();
    if (!Dir().readOnly.empty()) {
        error = "nothing is written: " + Dir().readOnly;
        return -1;
    }
    int fd = OpenFolderNoFollow(AT_FDCWD, dir.c_str());
    if (fd < 0) {
        int err = errno;
        error = FolderError(AT_FDCWD, dir, dir, err);
        if (missing) *missing = err == ENOENT;
        return -1;
    }
    std::string shown = dir;
    for (const std::string& part : in.folders) {
        shown += "/" + part;
        int next = OpenFolderNoFollow(fd, part.c_str());
        if (next < 0 && errno == ENOENT && create && ::mkdirat(fd, part.c_str(), 0777) == 0)
            next = OpenFolderNoFollow(fd, part.c_str());
        if (next < 0) {
            int err = errno;
            error = FolderError(fd, part, shown, err);
            if (missing) *missing = err == ENOENT;
            ::close(fd);
            return -1;
        }
        ::close(fd);
        fd = next;
    }
    return fd;
}

// The folder holding a path outside the data folder (an export the player
// asked for), as before: links followed.
int OpenPlainFolder(const fs::path& dir, std::string& error) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        error = SysError(err, "cannot open the folder " + (dir.empty() ? std::string(".") : dir.string()));
    }
    return fd;
}

// The folder of `path` and the name in it, however the path lies.
int OpenFolderOf(const std::string& path, bool create, std::string& name, std::string& error,
                 bool* missing = nullptr) {
    if (std::optional<InData> in = InsideDataDir(path)) {
        name = in->name;
        return OpenDataFolder(*in, create, error, missing);
    }
    fs::path target(path);
    name = target.filename().string();
    int fd = OpenPlainFolder(target.parent_path(), error);
    if (fd < 0 && missing) *missing = errno == ENOENT;
    return fd;
}

// The replaced file's permissions, or what a plain create would give.
mode_t ModeAt(int dirFd, const std::string& name) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// ".NAME.tmp-XXXXXX", created exclusively (never through a link) in `dirFd`.
int CreateTemp(int dirFd, const std::string& name, std::string& temp) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char bytes[6] = {};
        // getentropy: in the C library here and in the browser build's alike.
        if (::getentropy(bytes, sizeof bytes) != 0)
            for (size_t i = 0; i < sizeof bytes; ++i)
                bytes[i] = static_cast<unsigned char>(::getpid() * 31 + attempt * 7 + i * 13);
        temp = "." + name + ".tmp-";
        for (unsigned char b : bytes) temp.push_back(kChars[b % (sizeof kChars - 1)]);
        int fd = ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool WriteIn(int dirFd, const std::string& name, const std::string& path, std::string_view data,
             std::string& why) {
    std::string temp;
    int fd = CreateTemp(dirFd, name, temp);
    if (fd < 0) {
        int err = errno;
        why = SysError(err, "cannot create a temporary file beside " + path);
        return false;
    }
    bool ok = WriteTemp(fd, ModeAt(dirFd, name), data, why);
    if (::close(fd) != 0 && ok) {
        ok = false;
        int err = errno;
        why = SysError(err, "cannot close the temporary file");
    }
    if (ok && testBeforeRename) testBeforeRename((fs::path(path).parent_path() / temp).string());
    if (ok && testFailBeforeRename) {
        ok = false;
        why = "stopped before the rename (test)";
    }
    // renameat replaces a link of that name itself, never what it points to.
    if (ok && ::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) {
        ok = false;
        int err = errno;
        why = SysError(err, "cannot replace " + path);
    }
    if (!ok) {
        ::unlinkat(dirFd, temp.c_str(), 0);
        return false;
    }
    // Makes the rename durable; without it a power cut can bring the old entry back.
    ::fsync(dirFd);
    FlushToPage();
    return true;
}
}  // namespace

bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error) {
    fs::path target(path);
    if (path.empty() || !target.has_filename() || target.filename() == "." || target.filename() == "..") {
        if (error) *error = "not a file path: \"" + path + "\"";
        return false;
    }
    std::string name, why;
    int dirFd = OpenFolderOf(path, /*create=*/false, name, why);
    if (dirFd < 0) {
        if (error) *error = why;
        return false;
    }
    bool ok = WriteIn(dirFd, name, path, data, why);
    ::close(dirFd);
    if (!ok && error) *error = why;
    return ok;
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
    // Only these two mean that nothing is there. Another error, such as EACCES, may hide an
    // existing file, so it must not be reported as missing.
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
    // Checks the open descriptor, so it is the same file that is read below. A folder can be
    // opened read-only and has to be refused here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = path + " is not a regular file";
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    // Only a hint; the loop reads to the end even if the file has grown.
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

// Any error counts as false; ProbeFile tells missing from unreadable.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool CreateFolder(const std::string& path, std::string* error) {
    std::string why;
    if (std::optional<InData> in = InsideDataDir(path)) {
        in->folders.push_back(in->name);
        int fd = OpenDataFolder(*in, /*create=*/true, why);
        if (fd >= 0) ::close(fd);
        if (fd < 0 && error) *error = why;
        return fd >= 0;
    }
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec && error) *error = "cannot create the folder " + path + ": " + ec.message();
    return !ec;
}

bool RemoveFile(const std::string& path, std::string* error) {
    std::string name, why;
    bool missing = false;
    int dirFd = OpenFolderOf(path, /*create=*/false, name, why, &missing);
    if (dirFd < 0) {
        if (missing) return true;  // no folder, no file
        if (error) *error = "cannot delete " + path + ": " + why;
        return false;
    }
    // unlinkat removes a link of that name, never what it points to.
    bool ok = ::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT;
    int err = errno;
    ::close(dirFd);
    if (!ok && error) *error = SysError(err, "cannot delete " + path);
    return ok;
}

bool RenameFile(const std::string& from, const std::string& to, std::string* error) {
    std::string fromName, toName, why;
    int fromFd = OpenFolderOf(from, /*create=*/false, fromName, why);
    int toFd = fromFd < 0 ? -1 : OpenFolderOf(to, /*create=*/false, toName, why);
    bool ok = toFd >= 0 && ::renameat(fromFd, fromName.c_str(), toFd, toName.c_str()) == 0;
    int err = errno;
    if (ok) ::fsync(toFd);
    if (ok) FlushToPage();
    if (fromFd >= 0) ::close(fromFd);
    if (toFd >= 0) ::close(toFd);
    if (!ok && error)
        *error = why.empty() ? SysError(err, "cannot rename " + from + " to " + to)
                             : "cannot rename " + from + " to " + to + ": " + why;
    return ok;
}

}  // namespace engine::Storage
