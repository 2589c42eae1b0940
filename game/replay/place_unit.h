// Creating a unit from a placement, the way a touch on the grid does: the
// unit's template "Army/<id>/<id>", its team, exact pose, catalogue name and
// the stats of its upgrade level.
#pragma once

#include "game/replay/battle_record.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace game {

class NPCBehaviour;

// The placement a unit stands at now: team, catalogue ID, upgrade level, pose.
Placement PlacementOf(const NPCBehaviour& unit);

// Null with a log line when the catalogue or the templates have no such unit.
engine::GameObject* InstantiatePlacement(const Placement& p, engine::Transform* parent);

}  // namespace game
