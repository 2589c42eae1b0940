// The unit's enumerations. Plain integers with fixed values: templates and
// dumps carry them as numbers.
#pragma once

#include <cstdint>

#include "game/session/game_constants.h"

namespace game {

enum class NPCStates : int32_t { Idle = 0, Search = 1, Chase = 2, Attack = 3, Dead = 4 };
enum class NPCTeams : int32_t { TeamA = 0, TeamB = 1 };
enum class NPCEra : int32_t { Other = 0, Tanks = 1, Kamikaze = 2, MageTower = 3, Dragon = 4 };
enum class NPCWeapons : int32_t { MELEE = 0, PROJECTILE = 1 };
enum class NPCTypes : int32_t { Orcs = 0, Knights = 1, Skeletons = 2 };
enum class BulletType : int32_t { Arrow_Rock = 0, Caster = 1 };

const char* ToString(NPCStates s);
const char* ToString(NPCTeams t);
const char* ToString(NPCEra e);
const char* ToString(NPCWeapons w);
const char* ToString(NPCTypes t);

inline int LayerOf(NPCTeams t) {
    return t == NPCTeams::TeamA ? kTeamALayer : kTeamBLayer;
}

}  // namespace game
