// Calls from the replay up into the scene builders: one struct of handlers,
// filled once at start-up by ConnectGame() (game/scenes/connect_game.h). An
// empty handler is skipped: a record of the test field then cannot be set up.
#pragma once

#include <functional>

namespace game {

// The scene name records of the test field carry.
constexpr const char* kTestFieldScene = "BattleTest";

struct ReplaySceneHooks {
    // Builds the test field for `perTeam` units a side, without its armies
    // (the recorded units are placed instead). False when it cannot be built.
    std::function<bool(int perTeam)> BuildEmptyTestField;
    // The units a side the current test field was built for.
    std::function<int()> TestFieldUnits;
};

ReplaySceneHooks& ReplayHooks();

}  // namespace game
