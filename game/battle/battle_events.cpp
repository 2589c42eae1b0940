/*
 * Keeps the one hook set in a function-local static, so it is built on first use.
 */
#include "game/battle/battle_events.h"

namespace game {

BattleEventHooks& BattleEvents() {
    static BattleEventHooks hooks;
    return hooks;
}

void NotifyBattleStarted() {
    if (auto& fn = BattleEvents().Started) fn();
}

void NotifyBattleEnded() {
    if (auto& fn = BattleEvents().Ended) fn();
}

}  // namespace game
