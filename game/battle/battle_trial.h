// A battle built in code for tools and tests: a flat field with a navmesh,
// the projectile pool, a battle manager without panels, and units made from
// their templates with stats given by the caller. It plays headless with a
// fixed frame time until a team is empty, the battle is drawn, or a bound of
// game time passes.
#pragma once

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "game/battle/npc_enums.h"

namespace engine {
class GameObject;
}

namespace game {

struct TrialUnit {
    int characterId = 0;
    NPCTeams team = NPCTeams::TeamA;
    engine::Vector3 position;
    // Catalogue stats; a negative value keeps the template's own.
    float health = -1, damage = -1, speed = -1;
    std::string name;  // empty: the template's name
};

// A unit of catalogue row `id` at upgrade `level`, with that row's stats and
// name (the template's own where the catalogue has no such row).
TrialUnit CatalogueTrialUnit(int id, NPCTeams team, engine::Vector3 position, int level);

struct TrialResult {
    bool ended = false;  // a team is empty or the battle was drawn
    bool drawn = false;
    // 0: team A won, 1: team B won, -1: no winner (drawn, unfinished, or both fell).
    int winner = -1;
    double seconds = 0;  // game time from the start to the end or the bound
    int aliveA = 0, aliveB = 0;
    int totalA = 0, totalB = 0;
};

// Half the side of a square field that holds two armies of `perTeam` units
// in the placement rectangles below, with room to walk around them.
float TrialFieldHalf(int perTeam);

// Builds the field into the current scene (call after an engine reset).
// A square walkable ground of half-size `half` around the origin, on the
// layer turrets are buried in.
engine::GameObject* BuildTrialGround(float half);
void BuildTrialField(float half);

// The placement rectangle of a team: x in [-w, w], z in [zNear, zFar] on its
// own side (negative z for team A, positive for team B).
struct TrialGrid {
    float halfWidth, zNear, zFar;
};
TrialGrid TrialGridOf(int perTeam);

// Creates a unit from "Army/<id>/<id>" facing the other side. Null with a
// log line for a missing template.
engine::GameObject* SpawnTrialUnit(const TrialUnit& u);

// Builds the field, spawns the units, lets them register, starts the battle
// and plays it out. The engine must be installed and reset by the caller.
TrialResult RunTrial(const std::vector<TrialUnit>& units, double maxSeconds, float frame = 1.0f / 30.0f);

}  // namespace game
