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
    // After each counted attack tick: tells the animator when the blow lands
    // (`struck`: in this tick) and when the next one is due, so the attack
    // motion peaks on the hit. Reads the counters; changes no rule.
    void AttackCounted(float AttackTime, float AttackDelay, bool struck);
    // Counted ticks until the counter reaches the delay, stepping as the
    // attack rule does.
    static int TicksToBlow(float AttackTime, float AttackDelay);

    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);
};

}  // namespace game
