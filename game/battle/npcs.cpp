/*
 * Builds a registry entry in a place where NPCBehaviour is a complete type.
 */
#include "game/battle/npcs.h"

#include "game/battle/npc_behaviour.h"

namespace game {

NPCs::NPCs(NPCBehaviour* ai, engine::Transform* aiTransform) : AI(ai), AITransform(aiTransform) {}

}  // namespace game
