/*
 * Converts both ways between a live unit and a Placement: one function reads a standing unit, the
 * other spawns one and then sets its world pose again. In a Placement team A is 0; reading writes
 * 1 for any other team, and spawning takes any non-zero value as team B.
 */
#include "game/replay/place_unit.h"

#include "engine/core/object.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/spawn_unit.h"

namespace game {

Placement PlacementOf(const NPCBehaviour& unit) {
    Placement p;
    p.team = unit.Team == NPCTeams::TeamA ? 0 : 1;
    p.id = unit.CharacterId;
    p.upgrade = unit.UpgradeId;
    p.position = unit.transform()->position();
    p.rotation = unit.transform()->rotation();
    return p;
}

engine::GameObject* InstantiatePlacement(const Placement& p, engine::Transform* parent) {
    engine::GameObject* g = SpawnCatalogueUnit(
        {p.id, p.upgrade, p.team == 0 ? NPCTeams::TeamA : NPCTeams::TeamB, p.position, p.rotation}, parent,
        "Placement");
    if (!g) return nullptr;
    // The recorded pose exactly, whatever the parent's transform does to it.
    g->transform->SetPosition(p.position);
    g->transform->SetRotation(p.rotation);
    return g;
}

}  // namespace game
