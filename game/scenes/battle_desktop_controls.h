// What the battle scene adds for a desktop player on top of its phone layout:
// the back key (pause menu, closing panels), the battle speed bar, the
// overview button and key, clicking a unit to follow it with its panel, and
// controls that go quiet once a result shows.
#pragma once

#include "engine/core/object.h"

namespace game {

class NPCManager;
class ZUV_GameController;

struct BattleDesktopSetup {
    engine::Transform* canvas = nullptr;
    engine::Transform* battleControls = nullptr;  // the HUD group the finishing shot locks
    engine::GameObject* mainCamera = nullptr;
    NPCManager* manager = nullptr;
    ZUV_GameController* controller = nullptr;
};

void BuildBattleDesktopControls(const BattleDesktopSetup& setup);

// True once the battle's statistics or a result screen is up.
bool BattleResultShowing();

}  // namespace game
