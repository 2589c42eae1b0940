/*
 * Builds one unit in layers: the template is instantiated, the unit's identity is written onto it,
 * and the catalogue's name and stats go on last. A failure in a later step keeps what the earlier
 * ones made, so the result may be null, a plain object or a complete unit.
 */
#include "game/battle/spawn_unit.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/resources.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_movement.h"
#include "game/session/game_constants.h"
#include "game/session/game_meta.h"

namespace game {

engine::GameObject* SpawnCatalogueUnit(const UnitSpawn& spawn, engine::Transform* parent,
                                       const std::string& who) {
    const std::string path = UnitTemplatePath(spawn.id);
    const engine::Prefab* prefab = engine::Resources::LoadPrefab(path);
    if (!prefab) {
        engine::Debug::LogError(who + ": no unit template \"" + path + "\"; unit left out");
        return nullptr;
    }
    engine::GameObject* g = engine::Instantiate(prefab, spawn.position, spawn.rotation, parent);
    if (!g) return nullptr;
    NPCBehaviour* unit = g->GetComponent<NPCBehaviour>();
    // The object is still returned here, so a non-null result does not prove that it has an
    // NPCBehaviour.
    if (!unit) {
        engine::Debug::LogError(who + ": template \"" + path + "\" carries no NPCBehaviour");
        return g;
    }
    // Written before the catalogue lookup, so a unit the catalogue lacks still has its team, id
    // and level.
    unit->Team = spawn.team;
    unit->CharacterId = spawn.id;
    unit->UpgradeId = spawn.upgrade;
    auto meta = GameMeta::GetCharacterMeta(spawn.id, spawn.upgrade);
    if (!meta || !meta->CharacterAttributes) {
        engine::Debug::LogWarning(who + ": unit " + std::to_string(spawn.id) + " at level " +
                                  std::to_string(spawn.upgrade) +
                                  " is not in the catalogue; template stats kept");
        return g;
    }
    g->name = meta->CharacterName;
    unit->ApplyCatalogueStats(*meta->CharacterAttributes);
    return g;
}

}  // namespace game
