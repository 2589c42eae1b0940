/*
 * Reads one member at a time out of parsed JSON and reports a value it cannot take as given
 * through Complain, which puts the file name in front. The readers that fill `out` share one
 * pattern: a non-object or a missing key ends the call silently, then the type is tested, then the
 * range, and `out` is written last. A number out of range is clamped, while a position out of
 * range is refused.
 */
#include "game/session/content_bounds.h"

#include <cmath>
#include <limits>

#include "engine/core/log.h"

namespace game {

namespace {
// Cut to 40 characters so that a large object or list in the wrong place cannot flood the log
// line.
std::string Shown(const engine::Json& v) {
    return engine::DumpJson(v).substr(0, 40);
}
// std::to_string gives six decimals and the tail is trimmed for the log: 100 arrives as
// "100.000000" and leaves as "100", 0.5 leaves as "0.5".
std::string Num(double d) {
    std::string s = std::to_string(d);
    while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
        bool dot = s.back() == '.';
        s.pop_back();
        if (dot) break;
    }
    return s;
}
}  // namespace

void ContentFile::Complain(const std::string& field, const std::string& what) const {
    engine::Debug::LogWarning("Content: " + file + ": " + field + " " + what);
}

bool ContentFile::Number(const engine::Json& j, const char* key, const std::string& field, float& out,
                         float lo, float hi) const {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    if (it == j.end()) return false;
    if (!it->is_number() || !std::isfinite(it->get<double>())) {
        Complain(field, "(" + Shown(*it) + ") is not a number; " + Num(out) + " kept");
        return false;
    }
    double d = it->get<double>();
    // Tested as a double, before narrowing, so 1e300 is clamped to `hi` instead of overflowing the
    // float.
    if (d < lo || d > hi) {
        double c = d < lo ? lo : hi;
        Complain(field,
                 "(" + Shown(*it) + ") is out of " + Num(lo) + " to " + Num(hi) + "; clamped to " + Num(c));
        d = c;
    }
    out = static_cast<float>(d);
    return true;
}

bool ContentFile::Number(const engine::Json& j, const char* key, const std::string& field, int& out, int lo,
                         int hi) const {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    if (it == j.end()) return false;
    // NaN stands for a member that is not a number, so the one test below refuses text and 2.5
    // alike, while 3.0 passes as 3.
    double d = it->is_number() ? it->get<double>() : std::numeric_limits<double>::quiet_NaN();
    if (!std::isfinite(d) || d != std::floor(d)) {
        Complain(field, "(" + Shown(*it) + ") is not a whole number; " + std::to_string(out) + " kept");
        return false;
    }
    // Must come before the cast: converting a double outside int's range is undefined.
    if (d < lo || d > hi) {
        int c = d < lo ? lo : hi;
        Complain(field, "(" + Shown(*it) + ") is out of " + std::to_string(lo) + " to " + std::to_string(hi) +
                            "; clamped to " + std::to_string(c));
        out = c;
        return true;
    }
    out = static_cast<int>(d);
    return true;
}

bool ContentFile::Position(const engine::Json& j, const char* key, const std::string& field,
                           engine::Vector3& out, float extent, float height) const {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    if (it == j.end()) return false;
    engine::Vector3 v;
    if (!engine::ToVector3(*it, v) || !std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
        Complain(field, "(" + Shown(*it) + ") is not a position");
        return false;
    }
    if (std::fabs(v.x) > extent || std::fabs(v.z) > extent || std::fabs(v.y) > height) {
        Complain(field, "(" + Shown(*it) + ") is farther out than " + Num(extent) + " m");
        return false;
    }
    out = v;
    return true;
}

bool ContentFile::TypeIs(const engine::Json& j, const char* key, const std::string& field,
                         engine::Json::value_t type, const char* wanted) const {
    // Without an object there is no member of the wrong type to name.
    if (!j.is_object()) return true;
    auto it = j.find(key);
    if (it == j.end() || it->type() == type) return true;
    Complain(field, "(" + Shown(*it) + ") is not " + wanted + "; left at its default");
    return false;
}

}  // namespace game
