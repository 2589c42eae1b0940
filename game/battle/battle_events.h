// Calls from the battle manager to whoever watches battles from above (the
// battle recorder). Empty hooks are skipped; they never change the battle.
#pragma once

#include <functional>

namespace game {

struct BattleEventHooks {
    // After StartBattle found both teams and started every unit.
    std::function<void()> Started;
    // After EndBattle found a team empty and reported the result.
    std::function<void()> Ended;
};

BattleEventHooks& BattleEvents();
void NotifyBattleStarted();
void NotifyBattleEnded();

}  // namespace game
