// The game's registrations: scenes, component types, script commands, the
// connections between subsystems and the persistent singletons made before the
// first scene.
#include "app/setup.h"
#include "engine/core/scene.h"
#include "game/ads/register_ads.h"
#include "game/army/army_picker_builder.h"
#include "game/army/npc_spawner.h"
#include "game/battle/register_battle.h"
#include "game/scenes/battle_test_scene.h"
#include "game/scenes/connect_game.h"
#include "game/scenes/frontend_scenes.h"
#include "game/scenes/gameplay_scene.h"
#include "game/scenes/player_selection_scene.h"
#include "game/session/game_constants.h"

namespace armybattle {

void RegisterGame() {
    engine::SceneManager::SetBuildList(
        {"SplashScreen", "MainMenu", "LevelSelection", "PlayerSelection", "GamePlay"});
    game::RegisterGameWithEngine();
    game::RegisterBattle();
    game::RegisterArmyComponents();
    game::RegisterPicker();
    game::RegisterMeta();
    game::RegisterGamePlay();
    game::RegisterAds();
    game::RegisterFrontEnd();
    game::RegisterBattleTestScene();
    game::ConnectGame();
}

const char* DefaultStartScene() {
    return "SplashScreen";
}
const char* DemoBattleScene() {
    return "BattleTest";
}

}  // namespace armybattle
