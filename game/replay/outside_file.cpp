#include "game/replay/outside_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace game {

bool ReadBoundedFile(const std::string& path, size_t maxBytes, std::string& out, std::string& error) {
    // Opened without blocking and checked on the open file, so a pipe or a
    // device swapped in for the file can neither stall nor flood the read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return error = "cannot open the file", false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok)
        error = "cannot open the file";
    else if (!S_ISREG(st.st_mode))
        ok = false, error = "not a regular file";
    else if (static_cast<unsigned long long>(st.st_size) > maxBytes)
        ok = false, error = "larger than " + std::to_string(maxBytes) + " bytes";
    out.clear();
    char buf[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            error = "cannot read the file";
        } else if (n == 0) {
            break;
        } else if (out.size() + static_cast<size_t>(n) > maxBytes) {
            // The file grew while it was read.
            ok = false;
            error = "larger than " + std::to_string(maxBytes) + " bytes";
        } else {
            out.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}

std::string UtcNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace game
