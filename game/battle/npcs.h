// The battle registries' element: a unit and the transform whose position is
// the unit's position for targeting. Both are weak: a dead unit's behaviour is
// destroyed while the entry may still sit in someone's engagement list.
#pragma once

#include "engine/core/object.h"

namespace game {

class NPCBehaviour;

struct NPCs {
    NPCs() = default;
    NPCs(NPCBehaviour* ai, engine::Transform* aiTransform);
    engine::Ref<NPCBehaviour> AI;
    engine::Ref<engine::Transform> AITransform;
};

}  // namespace game
