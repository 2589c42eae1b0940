// "BattleTest": a flat field with a navmesh and two pre-placed mixed teams,
// for the script driver, the determinism test and the benchmark. Not in the
// build list.
#pragma once

#include <vector>

#include "engine/core/math.h"
#include "game/battle/npc_enums.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace game {

class NPCBehaviour;

constexpr const char* kBattleTestScene = "BattleTest";
// Units per team when neither a command nor the launch options say: one of
// every kind.
constexpr int kBattleTestDefaultUnits = 35;

// The unit kinds of the scene, in the order a team cycles through them.
const std::vector<int>& BattleTestKinds();
// Replaces the kinds for the next builds (empty: back to the full mix).
void SetBattleTestKinds(std::vector<int> kinds);

// Units per team for the next build of the scene; 0 falls back to the
// launch option (--units), then to the default.
void SetBattleTestUnits(int perTeam);
int BattleTestUnits();

// Off: the next builds lay out the field only, without the two armies (a
// replay places the recorded units itself).
void SetBattleTestArmies(bool on);

// Builds the scene into the current one.
void BuildBattleTestScene();

// Registers the scene, its "battle-spawn" script command and what a headless
// run without a script does in it. Idempotent.
void RegisterBattleTestScene();

}  // namespace game
