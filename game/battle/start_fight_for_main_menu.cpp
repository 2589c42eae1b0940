/*
 * Hands the start of the menu fight to the scene's NPCManager, or logs a warning when there is
 * none.
 */
#include "game/battle/start_fight_for_main_menu.h"

#include "engine/core/log.h"
#include "game/battle/npc_manager.h"

namespace game {

void StartFightForMainMenu::Start() {
    if (NPCManager* m = NPCManager::Instance())
        m->StartBattleForMainMenu();
    else
        engine::Debug::LogWarning("StartFightForMainMenu: the scene has no battle manager");
}

}  // namespace game
