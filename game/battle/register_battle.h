// Start-up registration of the battle: component types,
// the script driver's battle commands and dumps. Idempotent.
#pragma once

#include "engine/core/json.h"

namespace game {

void RegisterBattle();

// What `dump battle` and `dump session` print.
engine::Json DumpBattle();
engine::Json DumpSession();

// True once a team of the scene's battle manager is empty and, when the
// scene has result panels, one of them is up.
bool BattleOver();

}  // namespace game
