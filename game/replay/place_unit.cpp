#include "game/replay/place_unit.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/resources.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_movement.h"
#include "game/session/game_constants.h"
#include "game/session/game_meta.h"

namespace game {

engine::GameObject* InstantiatePlacement(const Placement& p, engine::Transform* parent) {
    const std::string path = UnitTemplatePath(p.id);
    const engine::Prefab* prefab = engine::Resources::LoadPrefab(path);
    if (!prefab) {
        engine::Debug::LogWarning("Placement: no unit template '" + path + "'");
        return nullptr;
    }
    engine::GameObject* g = engine::Instantiate(prefab, p.position, p.rotation, parent);
    if (!g) return nullptr;
    g->transform->SetPosition(p.position);
    g->transform->SetRotation(p.rotation);
    NPCBehaviour* unit = g->GetComponent<NPCBehaviour>();
    if (!unit) {
        engine::Debug::LogWarning("Placement: template '" + path + "' carries no NPCBehaviour");
        return g;
    }
    unit->Team = p.team == 0 ? NPCTeams::TeamA : NPCTeams::TeamB;
    unit->UpgradeId = p.upgrade;
    if (auto meta = GameMeta::GetCharacterMeta(p.id, p.upgrade); meta && meta->CharacterAttributes) {
        g->name = meta->CharacterName;
        unit->Health = meta->CharacterAttributes->Health;
        unit->Damage = meta->CharacterAttributes->Damage;
        if (NPCMovement* m = g->GetComponent<NPCMovement>()) m->MoveSpeed = meta->CharacterAttributes->Speed;
    }
    return g;
}

}  // namespace game
