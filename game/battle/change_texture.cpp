/*
 * Takes the team from the unit found through GetComponentInParent and puts that team's material on
 * the renderer of this same object, once. A missing unit or renderer is logged and nothing
 * changes.
 */
#include "game/battle/change_texture.h"

#include "engine/core/log.h"
#include "engine/core/renderer.h"
#include "game/battle/npc_behaviour.h"

namespace game {

void ChangeTexture::Start() {
    NPCBehaviour* unit = GetComponentInParent<NPCBehaviour>();
    if (!unit) {
        engine::Debug::LogWarning("ChangeTexture: no unit above " + gameObject->name);
        return;
    }
    auto* renderer = GetComponent<engine::Renderer>();
    if (!renderer) {
        engine::Debug::LogWarning("ChangeTexture: no renderer on " + gameObject->name);
        return;
    }
    if (unit->Team == NPCTeams::TeamA)
        renderer->material = unit->MaterialTeamA;
    else if (unit->Team == NPCTeams::TeamB)
        renderer->material = unit->MaterialTeamB;
}

}  // namespace game
