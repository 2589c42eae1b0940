// Start-up steps of the executable, in the order RunApp calls them.
#pragma once

namespace armybattle {

// Installs every engine module (component types, frame hooks, reset hooks).
void InstallEngine();
// Registers the game's scenes, components, script commands and singletons.
void RegisterGame();
// The scene a run starts in when --scene is not given.
const char* DefaultStartScene();
// The scene of a plain headless run.
const char* DemoBattleScene();

}  // namespace armybattle
