// The unit's enumerations. Plain integers with fixed values: templates and
// dumps carry them as numbers.
#pragma once

#include <cstdint>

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

// Unit layers: team A units live on layer 10 ("TeamA"), team B on 11 ("TeamB").
constexpr int kTeamALayer = 10;
constexpr int kTeamBLayer = 11;
// Explosive projectiles burst on entering a trigger of this layer.
constexpr int kBurstLayer = 6;
// A flung turret is buried on touching this layer; the turret weapon's team-A target.
constexpr int kBuryLayer = 8;
// The turret weapon's team-B target.
constexpr int kTurretTargetBLayer = 9;
// Pooled projectiles and effects; they never collide with each other.
constexpr int kProjectileLayer = 12;

inline int LayerOf(NPCTeams t) {
    return t == NPCTeams::TeamA ? kTeamALayer : kTeamBLayer;
}

}  // namespace game
