// PNG files from RGBA pixel rows (top row first), through Debian's libstb.
#pragma once

#include <string>
#include <vector>

namespace engine {

bool WritePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba,
              std::string* error);

}  // namespace engine
