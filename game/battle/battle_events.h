// Calls from the battle manager up to the battle recorder: one struct of
// handlers, filled once at start-up by ConnectGame() (game/scenes/connect_game.h).
// Empty hooks are skipped; they never change the battle.
#pragma once

#include <functional>

namespace game {

struct BattleEventHooks {
    // After StartBattle found both teams and started every unit.
    std::function<void()> Started;
    // After EndBattle found a team empty and reported the result, or after
    // the battle ended in a draw.
    std::function<void()> Ended;
};

BattleEventHooks& BattleEvents();
void NotifyBattleStarted();
void NotifyBattleEnded();

}  // namespace game
