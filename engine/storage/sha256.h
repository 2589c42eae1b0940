#pragma once

#include <string>
#include <string_view>

namespace engine {

// SHA-256 of the bytes of `utf8Text`, as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view utf8Text);

}  // namespace engine
