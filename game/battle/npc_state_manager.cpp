/*
 * Drives a unit as a state machine on a coroutine: each tick calls the NPCBehaviour handler for
 * the current state, then waits out the delay. A state change is only stored, so it takes effect
 * at the next tick. Setup runs once, from Start or from the start of the battle, whichever comes
 * first. Clearing the alive flag ends the loop for good.
 */
#include "game/battle/npc_state_manager.h"

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "game/battle/npc_animator.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_movement.h"
#include "game/battle/npc_weapon.h"

namespace game {

void NPCStateManager::FromJson(const engine::Json& j, const engine::PrefabContext& /*ctx*/) {
    engine::Read(j, "UpdateDelay", UpdateDelay);
    if (UpdateDelay < 0) {
        engine::Debug::LogWarning("Unit template: a negative UpdateDelay ticks every frame");
        UpdateDelay = 0;
    }
}

// UpdateDelay must be loaded before this runs: the wait copies it, so a later change to the field
// does not alter the pace.
void NPCStateManager::InitializeNPC() {
    if (initialized_) return;
    initialized_ = true;
    NPC_Main = GetComponent<NPCBehaviour>();
    // One wait object, reused for every tick.
    NPCUpdateDelay = engine::WaitForSeconds(UpdateDelay);
    NPCBehaviour* unit = NPC_Main.get();
    if (!unit) {
        engine::Debug::LogWarning("Unit '" + gameObject->name + "' has no NPCBehaviour; it will not fight");
        IsAlive = false;
        return;
    }
    NPCAttributes();
    unit->InitializeNPCBehaviour();
}

// Projectiles compare the layer of what they enter with their target layer, so the unit must carry
// its team's layer to be hit.
void NPCStateManager::NPCAttributes() {
    if (NPCBehaviour* unit = NPC_Main.get()) gameObject->SetLayer(LayerOf(unit->Team));
}

void NPCStateManager::StartBattle() {
    StartNPC();
    if (NPCBehaviour* unit = NPC_Main.get())
        if (engine::BoxCollider* box = unit->boxCol.get()) box->SetEnabled(false);
}

void NPCStateManager::StartNPC() {
    // A second start would run two tick loops at once and double the unit's pace.
    if (!IsAlive || ticking()) return;
    if (!initialized_) InitializeNPC();
    loop_ = engine::StartCoroutine(this, FSM());
}

engine::Coroutine NPCStateManager::FSM() {
    while (IsAlive) {
        RunHandler();
        // The handler itself may have ended the unit; leave without booking another wait.
        if (!IsAlive) break;
        dueAt_ = engine::Time::time() + NPCUpdateDelay.seconds;  // as the wait reckons it
        co_await NPCUpdateDelay;
    }
}

void NPCStateManager::RunHandler() {
    NPCBehaviour* unit = NPC_Main.get();
    if (!unit) {
        IsAlive = false;
        return;
    }
    ++TickCount;
    tickFrame_ = engine::Time::frameCount();
    switch (State) {
        case NPCStates::Idle:
            unit->Idle();
            break;
        case NPCStates::Search:
            unit->Search();
            break;
        case NPCStates::Chase:
            unit->Chase();
            break;
        case NPCStates::Attack:
            unit->Attack();
            break;
        case NPCStates::Dead:
            unit->Dead();
            break;
    }
}

// With a wait ending at 2.0, a clock of 1.9999995 already counts as due. A tick already run this
// frame rules out a second.
bool NPCStateManager::DueThisFrame() const {
    constexpr double kSlack = 1e-6;  // the engine's own for timed waits
    return ticking() && tickFrame_ != engine::Time::frameCount() && engine::Time::time() + kSlack >= dueAt_;
}

void NPCStateManager::ChangeNPCState(NPCStates CurrentState) {
    State = CurrentState;
}

void NPCStateManager::EnemyType() {
    if (NPCBehaviour* unit = NPC_Main.get())
        if (unit->Era == NPCEra::Kamikaze) ChangeNPCState(NPCStates::Dead);
}

void NPCStateManager::NPCDead(NPCStateManager* StateManager, NPCBehaviour* Behaviour, NPCMovement* Mover,
                              NPCAnimator* Anim, NPCWeapon* Weapon) {
    // Cleared first, so neither the loop nor StartNPC can tick the unit again. The animator and
    // this driver outlive the other components by two seconds.
    IsAlive = false;
    if (Behaviour) engine::Object::Destroy(Behaviour);
    if (Mover) engine::Object::Destroy(Mover);
    if (Weapon) engine::Object::Destroy(Weapon);
    if (Anim) engine::Object::Destroy(Anim, 2.0f);
    StopAllCoroutines();
    if (StateManager) engine::Object::Destroy(StateManager, 2.0f);
    gameObject->name += "(DEAD)";
}

}  // namespace game
