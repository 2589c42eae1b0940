// The game's registrations: scenes, component types, script commands, the
// connections between subsystems and the persistent singletons made before the
// first scene.
#include "app/demo_scene.h"
#include "app/setup.h"
#include "engine/core/scene.h"
#include "game/ads/register_ads.h"
#include "game/ads/reward_hooks.h"
#include "game/army/army_picker_builder.h"
#include "game/army/npc_spawner.h"
#include "game/army/player_selection_scene.h"
#include "game/battle/register_battle.h"
#include "game/cameras/camera_movement.h"
#include "game/session/frontend_scenes.h"
#include "game/session/game_manager.h"
#include "game/session/gameplay_scene.h"
#include "game/session/save_data.h"

namespace armybattle {

namespace {
// Saved progress reached from the battle and the reward dispatcher.
void ConnectProgress() {
    auto& session = game::GameManager::Hooks();
    session.AddGems = [](int gems) { game::SaveData::Current().Gems += gems; };
    session.SaveProgress = [] { game::ZUV_SaveLoad::SaveProgress(); };
    session.ShowAd = [](const std::string& code) {
        if (auto* ads = game::AdScheduler::Instance()) ads->ShowAD(code, nullptr);
    };

    auto& rewards = game::GetRewardHooks();
    rewards.addGems = [](int gems) {
        if (!game::SaveData::Instance) return false;
        game::SaveData::Instance->Gems += gems;
        return true;
    };
    rewards.saveProgress = [] { game::ZUV_SaveLoad::SaveProgress(); };
    rewards.addLevelCrash2 = [](engine::GameObject* battleManager) {
        if (auto* spawner = battleManager->GetComponent<game::NPCSpawner>()) spawner->AddLevelCrash2();
    };
}
}  // namespace

void RegisterGame() {
    engine::SceneManager::SetBuildList({"SplashScreen", "MainMenu", "LevelSelection", "PlayerSelection", "GamePlay"});
    RegisterDemo();
    game::RegisterBattle();
    game::RegisterArmyComponents();
    game::RegisterPicker();
    game::RegisterMeta();
    game::InstallCameraHooks();
    ConnectProgress();
    game::RegisterGamePlay();
    game::RegisterAds();
    game::RegisterFrontEnd();
}

const char* DefaultStartScene() { return "SplashScreen"; }
const char* DemoBattleScene() { return "BattleTest"; }

}  // namespace armybattle
