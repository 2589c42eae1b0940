#include "game/battle/npc_animator.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/core/time.h"
#include "engine/services/animator.h"
#include "game/battle/npc_state_manager.h"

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
    // Every unit calls this on every tick: each name is compared once, length first.
    const std::string_view state = CurrentState;
    const bool damage = state == "Damage";
    const bool death = state == "Death";
    // Any other motion than the attack (or a flinch within it) means no blow is coming.
    if (!damage && !death && CurrentState != AttackState) a->ClearExpectedBlow();
    if (damage) {
        a->SetTrigger("Damage");
    } else if (death) {
        a->SetTrigger("Death");
    } else if (a->GetCurrentStateName(0) != CurrentState) {
        // Handlers call this every tick; a state already playing is left alone.
        a->Play(CurrentState, 0, 0.0f);
    }
}

int NPCAnimator::TicksToBlow(float AttackTime, float AttackDelay) {
    int n = 0;
    for (float t = AttackTime; t < AttackDelay && n < 1000; ++n) t += 0.1f;
    return n;
}

void NPCAnimator::AttackCounted(float AttackTime, float AttackDelay, bool struck) {
    engine::Animator* a = Anim.get();
    if (!a) return;
    const double now = engine::Time::time();
    if (struck) a->MarkBlow(now);
    // A tick waits its delay and ends on the first frame after it.
    float dt = engine::Time::deltaTime();
    float delay = 0;
    if (NPCStateManager* st = GetComponent<NPCStateManager>()) delay = st->UpdateDelay;
    float tick = dt > 0 ? std::max(1.0f, std::ceil(delay / dt - 1e-3f)) * dt : delay;
    a->ExpectBlow(now + static_cast<double>(TicksToBlow(AttackTime, AttackDelay)) * tick);
}

}  // namespace game
