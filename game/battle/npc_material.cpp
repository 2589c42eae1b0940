/*
 * Gives a unit's skinned mesh the material its manager returns for the unit's team and type,
 * leaving the mesh untouched if unit, manager or renderer is absent.
 */
#include "game/battle/npc_material.h"

#include "engine/core/renderer.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_manager.h"

namespace game {

void NPCMaterial::Init() {
    NPC_Main = GetComponentInParent<NPCBehaviour>();
    NPCBehaviour* unit = NPC_Main.get();
    NPCManager* manager = NPCManager::Instance();
    auto* skin = GetComponent<engine::SkinnedMeshRenderer>();
    if (!unit || !manager || !skin) return;
    skin->material = manager->ChangeTeamColor(unit->Team, unit->NPCType);
}

}  // namespace game
