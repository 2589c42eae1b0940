// The driver of a unit's state machine: one handler per tick, then a wait of
// UpdateDelay seconds of scaled game time (so a paused game freezes every unit).
#pragma once

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"
#include "engine/core/routine.h"
#include "game/battle/npc_enums.h"

namespace game {

class NPCBehaviour;
class NPCMovement;
class NPCAnimator;
class NPCWeapon;

class NPCStateManager : public engine::Behaviour {
public:
    NPCStates State = NPCStates::Idle;
    float UpdateDelay = 0;
    engine::WaitForSeconds NPCUpdateDelay;
    bool IsAlive = true;
    engine::Ref<NPCBehaviour> NPC_Main;

    // Handlers run since the tick loop started; for dumps and tests.
    int TickCount = 0;

    void Start() override { InitializeNPC(); }

    void InitializeNPC();
    void NPCAttributes();
    void StartBattle();
    void StartNPC();
    engine::Coroutine FSM();
    void ChangeNPCState(NPCStates CurrentState);
    void EnemyType();
    void NPCDead(NPCStateManager* StateManager, NPCBehaviour* Behaviour, NPCMovement* Mover,
                 NPCAnimator* Anim, NPCWeapon* Weapon);

    bool initialized() const { return initialized_; }
    bool ticking() const { return engine::IsRoutineRunning(loop_); }
    // Whether the tick loop's wait ends this frame and it has not ticked in
    // it yet (a guess made before the loop runs, for work done ahead).
    bool DueThisFrame() const;

    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);

private:
    void RunHandler();
    bool initialized_ = false;
    engine::RoutineId loop_ = 0;
    double dueAt_ = 0;        // when the current wait ends
    int64_t tickFrame_ = -1;  // frame of the last handler run
};

}  // namespace game
