/*
 * Runs the battle's start and end handlers held in the current engine context, passing over one
 * that is not set.
 */
#include "game/battle/battle_events.h"

#include "engine/core/context.h"

namespace game {

BattleEventHooks& BattleEvents() {
    return engine::Context::Current().Part<BattleEventHooks>();
}

void NotifyBattleStarted() {
    if (auto& fn = BattleEvents().Started) fn();
}

void NotifyBattleEnded() {
    if (auto& fn = BattleEvents().Ended) fn();
}

}  // namespace game
