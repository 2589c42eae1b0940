#include "engine/storage/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace engine::Storage {

bool testFailBeforeRename = false;

namespace {
std::string& Override() {
    static std::string dir;
    return dir;
}

std::string DefaultDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return (fs::path(xdg) / "armybattle").string();
    const char* home = std::getenv("HOME");
    if (home && *home) return (fs::path(home) / ".local" / "share" / "armybattle").string();
    return (fs::temp_directory_path() / "armybattle").string();
}

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool WriteAll(int fd, std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

void SyncDirectory(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
}  // namespace

void SetDataDir(const std::string& dir) { Override() = dir; }

std::string DataDir() {
    std::string dir = Override().empty() ? DefaultDir() : Override();
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

std::string PathIn(const std::string& fileName) {
    // Joined the platform's way: a separator unless the folder already ends with one.
    std::string dir = DataDir();
    if (!dir.empty() && dir.back() == '/') return dir + fileName;
    return dir + "/" + fileName;
}

bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error) {
    fs::path target(path);
    fs::path dir = target.parent_path();
    std::string tmpl = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        if (error) *error = Errno("cannot create a temporary file");
        return false;
    }
    bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
    std::string why = ok ? "" : Errno("cannot write the temporary file");
    ::fchmod(fd, 0644);
    ::close(fd);
    if (ok && testFailBeforeRename) {
        ok = false;
        why = "stopped before the rename (test)";
    }
    if (ok && ::rename(tmpl.c_str(), path.c_str()) != 0) {
        ok = false;
        why = Errno("cannot replace the file");
    }
    if (!ok) {
        ::unlink(tmpl.c_str());
        if (error) *error = why;
        return false;
    }
    SyncDirectory(dir);
    return true;
}

std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buf;
    buf << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return buf.str();
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool RemoveFile(const std::string& path, std::string* error) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    if (error) *error = Errno("cannot delete");
    return false;
}

bool RenameFile(const std::string& from, const std::string& to, std::string* error) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (error) *error = Errno("cannot rename");
    return false;
}

}  // namespace engine::Storage
