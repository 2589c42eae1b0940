// A fallen soldier's body, as scenery: on death the unit's figure is handed
// to the physics of fallen bodies, pushed away from whoever struck last.
// Only figures that stand on legs (no tanks, towers, flyers or kamikaze
// barrels); the battle's rules never see it.
#pragma once

#include "engine/core/object.h"

namespace game {

class NPCBehaviour;

class RagdollBody : public engine::Behaviour {
public:
    // Called once where a unit dies. Adds the body when the unit qualifies and
    // the budget allows; otherwise the unit falls the plain way.
    static void OnDeath(NPCBehaviour* unit);
};

}  // namespace game
