// Kept apart from the save record itself so code that only loads and saves
// does not pull in the reward dispatcher.
#include "game/ads/reward_hooks.h"
#include "game/session/game_manager.h"
#include "game/session/save_data.h"
#include "game/session/saving_off_notice.h"

namespace game {

void ConnectSavedProgress() {
    SessionHooks& session = GameManager::Hooks();
    session.AddGems = [](int gems) { AddGems(gems); };
    session.SaveProgress = [] { ZUV_SaveLoad::SaveProgress(); };
    RewardHooks& rewards = GetRewardHooks();
    rewards.addGems = [](int gems) {
        AddGems(gems);
        return true;
    };
    rewards.saveProgress = [] { ZUV_SaveLoad::SaveProgress(); };
    ConnectSavingOffNotice();
}

}  // namespace game
