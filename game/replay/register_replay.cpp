#include "game/replay/register_replay.h"

#include "game/replay/battle_recorder.h"

namespace game {

void RegisterReplay() {
    BattleRecorder::Get().Install();
}

}  // namespace game
