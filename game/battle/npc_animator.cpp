#include "game/battle/npc_animator.h"

#include "engine/services/animator.h"

namespace game {

void NPCAnimator::FromJson(const engine::Json& j, const engine::PrefabContext& /*ctx*/) {
    engine::Read(j, "IdleState", IdleState);
    engine::Read(j, "ChaseState", ChaseState);
    engine::Read(j, "AttackState", AttackState);
    engine::Read(j, "DamageState", DamageState);
    engine::Read(j, "DeathState", DeathState);
}

void NPCAnimator::Init() {
    Anim = GetComponentInChildren<engine::Animator>();
}

void NPCAnimator::UpdateAnimator(const std::string& CurrentState) {
    engine::Animator* a = Anim.get();
    if (!a || CurrentState.empty()) return;
    if (CurrentState == "Damage") {
        a->SetTrigger("Damage");
    } else if (CurrentState == "Death") {
        a->SetTrigger("Death");
    } else if (a->GetCurrentStateName(0) != CurrentState) {
        // Handlers call this every tick; a state already playing is left alone.
        a->Play(CurrentState, 0, 0.0f);
    }
}

}  // namespace game
