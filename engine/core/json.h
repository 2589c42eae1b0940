// JSON helpers over nlohmann::ordered_json: parsing that never throws and never
// recurses without bound, and typed reads with defaults.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace engine {

using Json = nlohmann::ordered_json;

// Documents nested deeper than this are refused rather than parsed.
constexpr int kMaxJsonDepth = 200;

// Parses `text` in time linear in its length (member order kept); on failure
// returns false, leaves `out` null and fills `error`. Invalid UTF-8,
// truncation and deep nesting are failures, never crashes. A `maxMembers`
// above 0 refuses any object or list holding more members than that, for
// formats that have no use for more.
bool ParseJson(std::string_view text, Json& out, std::string* error = nullptr, int maxDepth = kMaxJsonDepth,
               size_t maxMembers = 0);
// Rendering that cannot throw: invalid UTF-8 in strings is replaced.
std::string DumpJson(const Json& j, int indent = -1);

// Typed reads: leave `out` unchanged unless the member exists with a fitting type.
bool Read(const Json& j, const char* key, float& out);
bool Read(const Json& j, const char* key, double& out);
bool Read(const Json& j, const char* key, int& out);
bool Read(const Json& j, const char* key, bool& out);
bool Read(const Json& j, const char* key, std::string& out);
bool Read(const Json& j, const char* key, Vector3& out);
bool Read(const Json& j, const char* key, Vector2& out);
bool Read(const Json& j, const char* key, Color& out);
bool Read(const Json& j, const char* key, std::vector<std::string>& out);
bool Read(const Json& j, const char* key, std::vector<float>& out);
bool Read(const Json& j, const char* key, std::vector<int>& out);
template <class E>
bool ReadEnum(const Json& j, const char* key, E& out) {
    int v = static_cast<int>(out);
    if (!Read(j, key, v)) return false;
    out = static_cast<E>(v);
    return true;
}

bool ToVector3(const Json& j, Vector3& out);
Json FromVector3(Vector3 v);

}  // namespace engine
