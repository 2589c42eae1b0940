// Dresses a body part in its team's material for the unit's NPCType.
#pragma once

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace game {

class NPCBehaviour;

class NPCMaterial : public engine::Behaviour {
public:
    engine::Ref<NPCBehaviour> NPC_Main;

    void Start() override { Init(); }
    void Init();
    void FromJson(const engine::Json&, const engine::PrefabContext&) {}
};

}  // namespace game
