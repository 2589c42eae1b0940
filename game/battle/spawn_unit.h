// Making a unit of the catalogue: its template "Army/<id>/<id>", its team and
// pose, and the catalogue's name and stats at its upgrade level. Level armies,
// the battle test, the main-menu fight and replayed placements all make their
// units here, so they agree on what a unit is when it starts.
#pragma once

#include <string>

#include "engine/core/math.h"
#include "game/battle/npc_enums.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace game {

struct UnitSpawn {
    int id = 0;
    int upgrade = 0;
    NPCTeams team = NPCTeams::TeamA;
    engine::Vector3 position;
    engine::Quaternion rotation = engine::Quaternion::identity();
};

// Null, with an error naming `who` (the level, the scene, the record), when
// there is no template for the unit. A template without a unit behaviour is
// made as it is, and a unit missing from the catalogue keeps its template's
// stats; both log a line.
engine::GameObject* SpawnCatalogueUnit(const UnitSpawn& spawn, engine::Transform* parent,
                                       const std::string& who);

}  // namespace game
