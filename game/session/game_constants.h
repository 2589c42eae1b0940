// The game's names and numbers the engine is told about at start-up: layers,
// tags, team colours, the unit art, icons and where touch sticks show. Each is
// defined here once; everything else refers to these.
#pragma once

#include <string>

#include "engine/core/math.h"

namespace game {

// Layers. Team A units live on 10 ("TeamA"), team B on 11 ("TeamB").
constexpr int kTeamALayer = 10;
constexpr int kTeamBLayer = 11;
// Explosive projectiles burst on entering a trigger of this layer ("Explosive").
constexpr int kBurstLayer = 6;
// A flung turret is buried on touching this layer ("Ground"); the turret
// weapon's team-A target.
constexpr int kBuryLayer = 8;
// The turret weapon's team-B target ("Turret").
constexpr int kTurretTargetBLayer = 9;
// Pooled projectiles and effects; they never collide with each other.
constexpr int kProjectileLayer = 12;

// Tags of the two sides' units and placement grids.
inline constexpr const char* kTeamATag = "TeamA";
inline constexpr const char* kTeamBTag = "TeamB";

// The battle scene: the only one with touch sticks.
inline constexpr const char* kGamePlayScene = "GamePlay";

// Team tints of the placement grids. The unit templates' team materials are
// written by tools/gen_templates.py, which keeps its own copy of these hues.
constexpr engine::Color kTeamAColor{0.15f, 0.35f, 0.95f, 1};
constexpr engine::Color kTeamBColor{0.92f, 0.18f, 0.15f, 1};

// The JSON asset of the unit art (part models by mesh name).
inline constexpr const char* kPartModelAsset = "Art/Parts";

// The unit template of catalogue row `id` ("Army/<id>/<id>").
std::string UnitTemplatePath(int id);
// Its icon sprite ("Army/<id>/Icon/<id>").
std::string UnitIconPath(int id);

// Registers the names above with the engine: layer names, the art asset,
// grid tints, the icon source and the touch-stick scenes. Safe to call again.
void RegisterGameWithEngine();

}  // namespace game
