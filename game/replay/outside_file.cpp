#include "game/replay/outside_file.h"

#include <sys/stat.h>

#include <ctime>
#include <fstream>

namespace game {

bool ReadBoundedFile(const std::string& path, size_t maxBytes, std::string& out, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return error = "cannot open the file", false;
    if (!S_ISREG(st.st_mode)) return error = "not a regular file", false;
    if (static_cast<unsigned long long>(st.st_size) > maxBytes)
        return error = "larger than " + std::to_string(maxBytes) + " bytes", false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = "cannot open the file", false;
    out.assign(static_cast<size_t>(st.st_size), '\0');
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    out.resize(static_cast<size_t>(in.gcount()));
    // A file that grew while it was read is cut at the bound, then refused.
    if (in.peek() != std::char_traits<char>::eof() && out.size() >= maxBytes)
        return error = "larger than " + std::to_string(maxBytes) + " bytes", false;
    return true;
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
