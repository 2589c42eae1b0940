// Reading numbers out of the game's content files within sane limits. A value
// of the wrong type, not finite or out of its range is named with its file
// and field in one "Content:" log line, and the reader says what it did with
// it: kept the default, or clamped it into the range.
#pragma once

#include <string>

#include "engine/core/json.h"
#include "engine/core/math.h"

namespace game {

struct ContentFile {
    std::string file;  // as the content check names it: "Levels/Level_1.json"

    // One "Content: FILE: FIELD ..." warning.
    void Complain(const std::string& field, const std::string& what) const;

    // `key` of `j` into `out`. Absent: false, nothing said. Present but not a
    // fitting number: false, named, `out` kept. Out of [lo, hi]: clamped,
    // named, true.
    bool Number(const engine::Json& j, const char* key, const std::string& field, float& out, float lo,
                float hi) const;
    bool Number(const engine::Json& j, const char* key, const std::string& field, int& out, int lo,
                int hi) const;
    // A position: three finite numbers, each within ±`extent` (±`height` up).
    // False (named) otherwise; the caller leaves the thing out.
    bool Position(const engine::Json& j, const char* key, const std::string& field, engine::Vector3& out,
                  float extent, float height) const;
    // A member that is there but of the wrong type is named; true when it
    // is absent or of the wanted type.
    bool TypeIs(const engine::Json& j, const char* key, const std::string& field, engine::Json::value_t type,
                const char* wanted) const;
};

}  // namespace game
