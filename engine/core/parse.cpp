/*
 * Turns text into numbers through std::from_chars, with one template behind the four typed
 * functions and an empty optional as the sign of failure.
 */
#include "engine/core/parse.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace engine {

namespace {

template <class T>
std::optional<T> ParseWhole(std::string_view text) {
    // from_chars takes '-' but not '+'; a lone sign or "+-1" stays refused.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use: "12x" gives 12 with end at the x, so
    // only the comparison with the text's end refuses it.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
        // from_chars accepts "inf" and "nan" without an error, so they are refused here.
        if (!std::isfinite(value)) return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<int> ParseInt(std::string_view text) {
    return ParseWhole<int>(text);
}
std::optional<long long> ParseInt64(std::string_view text) {
    return ParseWhole<long long>(text);
}
std::optional<float> ParseFloat(std::string_view text) {
    return ParseWhole<float>(text);
}
std::optional<double> ParseDouble(std::string_view text) {
    return ParseWhole<double>(text);
}

}  // namespace engine
