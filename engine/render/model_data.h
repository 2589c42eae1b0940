// Part models described as data: pieces built from primitive shapes with a
// place, size, turn, paint and animation role. Units whose art lives in
// content/Models are drawn from here, so new models need no engine change.
//
// JSON: { "models": [
//   { "name": "camel", "pieces": [
//       { "shape": "cube", "position": [x,y,z], "size": [x,y,z], "rotation": [p,y,r],
//         "paint": "material" | "own" | "mix", "color": [r,g,b],
//         "role": "static" | "legLeft" | "legRight" | "armLeft" | "armRight" |
//                 "head" | "wingLeft" | "wingRight" | "tail",
//         "pivot": [x,y,z] } ] },
//   { "name": "barrel.tall", "like": "barrel" } ] }
#pragma once

#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/render/meshes.h"

namespace engine {

struct PartModelEntry {
    PartModel model;
    std::string like;  // non-empty: a copy of the model of that name
};

// Reads every well-formed model of `doc`; a malformed entry or piece is left
// out with a log line naming `source`, the rest still load.
std::vector<PartModelEntry> ParsePartModels(const Json& doc, const std::string& source);

}  // namespace engine
