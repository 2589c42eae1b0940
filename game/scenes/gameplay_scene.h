// The battle scene "GamePlay": the battlefield with its navmesh and placement
// surfaces, the cameras, the battle manager with placement, the level table
// built from content/Levels, the level controller and the whole screen (HUD,
// picker, result panels, pause menu, reward offers).
//
// The builder is split by job: gameplay_content.cpp reads the level assets,
// gameplay_world.cpp builds the field, cameras and the level's army,
// gameplay_screens.cpp the whole screen, gameplay_script.cpp registers the
// scene with its script dumps and commands, and gameplay_scene.cpp puts them
// together.
#pragma once

#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/math.h"
#include "game/session/game_constants.h"
#include "game/session/level_records.h"

namespace game {

// One pre-placed team-B unit of a level.
struct LevelUnit {
    int id = 0;       // catalogue row
    int upgrade = 0;  // upgrade level
    engine::Vector3 position;
};

// A level as its content asset "Levels/Level_<n>" describes it.
struct LevelContent {
    int number = 0;
    bool found = false;  // false: the asset was missing or unreadable
    int cash = 0;
    int unitCap = 0;
    std::vector<std::string> instructions;  // one per objective
    bool isTimeBased = false;
    int minutes = 0;
    int seconds = 0;
    bool giveReward = false;
    std::vector<Reward_Data> rewardLevels;
    int primaryPlayer = 0;
    bool enableSecondarySpawns = false;
    std::vector<int> secondaryPlayers;
    std::vector<LevelUnit> teamB;
};

// What all levels share: "Levels/Levels".
struct LevelSetContent {
    int PlayableLevels = 20;
    bool ReasonBased = true;
    float GameWinDelay = 1.5f;
    float GameLooseDelay = 1.5f;
    std::vector<GameOver> States;
    int sandboxNumberTeamA = 20;
    int sandboxNumberTeamB = 20;
};

// Readers that never fail: bad members are logged and left at their defaults.
LevelContent LevelContentFromJson(const engine::Json& doc, int number);
LevelContent LoadLevelContent(int number);
LevelSetContent LoadLevelSetContent();

// Builds the scene into the current one for the session's CurrentLevel.
void BuildGamePlayScene();

// The placement surface of team A, in world space, for tools that place units.
struct PlacementArea {
    engine::Vector3 center;
    engine::Vector3 size;
};
PlacementArea TeamAPlacementArea();

// Registers the scene (build index 4 of the five-scene build list), the level
// controller's component types, the script dumps "save", "level" (and
// "session" when nobody gave one) and the "pick" command. Idempotent.
void RegisterGamePlay();

// What `dump level` prints: the level controller's state.
engine::Json DumpLevel();

}  // namespace game
