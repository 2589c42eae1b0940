// What the reward dispatcher needs from the rest of the game, which sits above
// it: one struct of handlers, filled once at start-up by ConnectGame()
// (game/scenes/connect_game.h). An empty hook means that part of the game is
// not there: the reward skips it with a log line.
#pragma once

#include <functional>

namespace engine {
class GameObject;
}

namespace game {

struct RewardHooks {
    // Adds gems to the current save record; false when there is no record.
    std::function<bool(int gems)> addGems;
    // Writes the save file (ZUV_SaveLoad::SaveProgress).
    std::function<void()> saveProgress;
    // ArmySelection::ShowClass2 on the picker object "Army" with the class panel
    // to show. Without it the panel is only shown.
    std::function<void(engine::GameObject* army, engine::GameObject* panel)> showClass2;
    // NPCSpawner::AddLevelCrash2 on the object "BattleManager" (extra level cash).
    std::function<void(engine::GameObject* battleManager)> addLevelCrash2;
    // ZUV_GameController::ZhiYuan2 on the object "ZUV_GameController"
    // (reinforcements: sets SDKManager::Zhiyuan and reloads the level).
    std::function<void(engine::GameObject* controller)> zhiYuan2;
};

// The process's hooks; filled by ConnectGame, cleared by nobody.
RewardHooks& GetRewardHooks();

}  // namespace game
