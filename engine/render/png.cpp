/*
 * Encodes RGBA pixels as a PNG and puts it in place under its final name, with each failure
 * passing through one helper that fills the optional error text and returns false.
 */
#include "engine/render/png.h"

#include <stb/stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace engine {

bool WritePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba,
              std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (path.empty()) return fail("no file name");
    // Widened to size_t before multiplying, so the byte count is not computed in int: 2 by 2
    // pixels need 16 bytes, and a longer buffer passes with its tail unused.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4)
        return fail("no pixels to write");
    // Written beside the target and renamed, so a reader never sees half a file.
    std::string tmp = path + ".tmp";
    if (!stbi_write_png(tmp.c_str(), width, height, 4, rgba.data(), width * 4)) {
        std::remove(tmp.c_str());
        return fail("cannot write " + path);
    }
    std::error_code ec;
    // Replaces an existing file of that name; the error_code form reports failure in ec rather
    // than throwing, so the temporary file can still be removed below.
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::remove(tmp.c_str());
        return fail("cannot write " + path + ": " + ec.message());
    }
    return true;
}

}  // namespace engine
