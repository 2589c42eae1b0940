// The one place where calls that go upward are connected.
//
// The game folders form a one-way graph (see game/CMakeLists.txt): a folder
// calls only the folders below it. Where a lower folder must reach code above
// it, it calls through a struct of handlers declared in a single file of its
// own, one per direction:
//   - game/session/session_hooks.h SessionHooks: the session and the battle
//     reporting to the level controller (OnLevelCheck, the timer pause,
//     SwitchPlayer) and asking for an ad;
//   - game/battle/battle_hooks.h   BattleCameraHooks: the battle asking the
//     battle cameras for a shake or a finishing shot;
//   - game/ads/reward_hooks.h      RewardHooks: an earned reward reaching the
//     save record, the picker, the spawner and the level controller.
// An empty handler is skipped, so each folder runs (and is tested) without the
// ones above it. ConnectGame fills every handler; start-up calls it once, after
// the registrations. A test that needs a fake calls ConnectGame and then
// assigns its own handler in the same struct.
#pragma once

namespace game {

void ConnectGame();

}  // namespace game
