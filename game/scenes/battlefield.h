// The battlefield's shape for a level: the level asset names a field
// ("field": "Hills"), the field asset in content/Fields gives the height map,
// rocks and tree groups. Without a name, or with an unusable map, the field
// stays the level plane.
#pragma once

#include <string>

#include "engine/core/object.h"

namespace game {

// The field asset for level `level` ("Fields/Meadow"); empty for none.
std::string FieldOfLevel(int level, bool sandbox);

// Puts the field on `ground` and its scenery beside it. True when a shaped
// field is in use; false leaves the caller's flat floor to be drawn.
bool BuildBattlefield(engine::GameObject* ground, const std::string& fieldAsset);

}  // namespace game
