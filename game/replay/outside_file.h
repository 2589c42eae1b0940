// Reading files given from outside (records, layouts, batch lists): only the
// path given, a regular file, never more than a bound.
#pragma once

#include <cstddef>
#include <string>

namespace game {

// False with a reason ("larger than 64 MiB", "not a regular file") on failure.
bool ReadBoundedFile(const std::string& path, size_t maxBytes, std::string& out, std::string& error);

// The current time in UTC as "YYYY-MM-DDTHH:MM:SSZ".
std::string UtcNow();

}  // namespace game
