// The game's registrations: scenes, component types, script commands, the
// connections between subsystems and the persistent singletons made before the
// first scene.
#include "app/content_check.h"
#include "app/demo_scene.h"
#include "app/setup.h"
#include "engine/core/scene.h"
#include "game/ads/register_ads.h"
#include "game/army/army_picker_builder.h"
#include "game/army/npc_spawner.h"
#include "game/army/player_selection_scene.h"
#include "game/battle/register_battle.h"
#include "game/cameras/camera_movement.h"
#include "game/session/frontend_scenes.h"
#include "game/session/gameplay_scene.h"

namespace armybattle {

void RegisterGame() {
    engine::SceneManager::SetBuildList(
        {"SplashScreen", "MainMenu", "LevelSelection", "PlayerSelection", "GamePlay"});
    RegisterDemo();
    game::RegisterBattle();
    game::RegisterArmyComponents();
    game::RegisterPicker();
    game::RegisterMeta();
    game::InstallCameraHooks();
    game::RegisterGamePlay();
    game::RegisterAds();
    game::RegisterFrontEnd();
    CheckContent();
}

const char* DefaultStartScene() {
    return "SplashScreen";
}
const char* DemoBattleScene() {
    return "BattleTest";
}

}  // namespace armybattle
