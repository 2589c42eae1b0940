// Numbers from text: scripts, command lines, UI texts, tool options. The whole
// string must be the number (no spaces, no trailing text); an optional sign
// leads; a value out of the type's range, or a float that is not finite, is
// no number. Locale-independent, no exceptions.
#pragma once

#include <optional>
#include <string_view>

namespace engine {

std::optional<int> ParseInt(std::string_view text);
std::optional<long long> ParseInt64(std::string_view text);
std::optional<float> ParseFloat(std::string_view text);
std::optional<double> ParseDouble(std::string_view text);

}  // namespace engine
