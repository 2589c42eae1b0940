/*
 * Finds the content folder by building an ordered list of candidates from the executable's folder
 * and taking the first that holds the catalogue file.
 */
#include "app/content_location.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace armybattle {

std::vector<std::string> ContentCandidates(const std::string& exeDir) {
    std::vector<std::string> out;
    if (!exeDir.empty()) {
        fs::path exe(exeDir);
        out.push_back((exe / "content").string());
        out.push_back((exe.parent_path() / "share" / "armybattle").string());
    }
#ifdef ARMYBATTLE_CONTENT_DIR
    out.push_back(ARMYBATTLE_CONTENT_DIR);
#endif
    return out;
}

bool HoldsContent(const std::string& dir) {
    std::error_code ec;
    // The error_code overload makes an unreadable path count as no content instead of throwing.
    return !dir.empty() && fs::is_regular_file(fs::path(dir) / "GameMeta.json", ec);
}

std::string FindContentDir(const std::string& exeDir) {
    for (const std::string& dir : ContentCandidates(exeDir))
        if (HoldsContent(dir)) return dir;
    return {};
}

std::string ExecutableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // If the link can't be read, the empty result drops both executable-relative candidates.
    if (ec) return {};
    return exe.parent_path().string();
}

}  // namespace armybattle
