// Turns the state machine's state names into animation states and triggers.
#pragma once

#include <string>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace engine {
class Animator;
}

namespace game {

class NPCAnimator : public engine::Behaviour {
public:
    std::string IdleState = "Idle";
    std::string ChaseState = "Run";
    std::string AttackState = "Attack";
    std::string DamageState = "Damage";
    std::string DeathState = "Death";
    engine::Ref<engine::Animator> Anim;

    void Init();
    // "Damage" and "Death" fire triggers; any other name plays that state from
    // its start unless it is already playing.
    void UpdateAnimator(const std::string& CurrentState);

    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);
};

}  // namespace game
