/*
 * Fills the handler structs through which the lower game folders reach the level controller, the
 * cameras, the ads and the save record. The handlers capture nothing: those that need a scene
 * object find it at each call, from the object passed in or from a singleton, so no pointer
 * outlives a scene. Calling ConnectGame again assigns the same handlers anew, which also replaces
 * a test's fake.
 */
#include "game/scenes/connect_game.h"

#include <string>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "game/ads/ad_scheduler.h"
#include "game/ads/reward_hooks.h"
#include "game/army/army_selection.h"
#include "game/army/npc_spawner.h"
#include "game/battle/battle_hooks.h"
#include "game/cameras/camera_movement.h"
#include "game/session/game_manager.h"
#include "game/session/save_data.h"
#include "game/session/zuv_game_controller.h"

namespace game {

using engine::GameObject;

namespace {

// Null both for a null object and for one without the controller, so the handlers need a single
// check.
ZUV_GameController* ControllerOn(GameObject* g) {
    return g ? g->GetComponent<ZUV_GameController>() : nullptr;
}

void ConnectSession() {
    SessionHooks& h = GameManager::Hooks();
    // The result tells the caller whether a controller was there to take the call; false means
    // nothing was done.
    h.OnLevelCheck = [](GameObject* g, int reason) {
        ZUV_GameController* c = ControllerOn(g);
        if (!c) return false;
        c->OnLevelCheck(reason);
        return true;
    };
    h.SetTimerPaused = [](GameObject* g, bool paused) {
        ZUV_GameController* c = ControllerOn(g);
        if (!c) return false;
        c->TimerPaused = paused;
        return true;
    };
    h.SwitchPlayer = [](GameObject* g, int index, bool active) {
        ZUV_GameController* c = ControllerOn(g);
        if (!c) return false;
        c->SwitchPlayer(index, active);
        return true;
    };
    h.ShowAd = [](const std::string& placement) {
        if (AdScheduler* ads = AdScheduler::Instance())
            ads->ShowAD(placement, nullptr);
        else
            engine::Debug::LogWarning("no ad scheduler for the placement \"" + placement + "\"");
    };
}

void ConnectCameras() {
    BattleCameraHooks& h = CameraHooks();
    h.CameraShake = [] {
        if (CameraMovement* cam = CameraMovement::Instance()) cam->CameraShake();
    };
    h.ActionCameraSetTarget = [](GameObject* rig, engine::Transform* target) {
        if (!rig) return;
        if (auto* action = rig->GetComponentInChildren<ActionCamera>()) action->SetTarget(target);
    };
}

void ConnectRewards() {
    RewardHooks& h = GetRewardHooks();
    // Nothing has to be looked up here, so the answer is true whatever the scene holds.
    h.addGems = [](int gems) {
        AddGems(gems);
        return true;
    };
    h.saveProgress = [] { ZUV_SaveLoad::SaveProgress(); };
    // Without a picker on the army object the panel is simply switched on, so the reward still
    // shows; without a panel nothing happens.
    h.showClass2 = [](GameObject* army, GameObject* panel) {
        if (!panel) return;
        if (ArmySelection* s = army ? army->GetComponent<ArmySelection>() : nullptr)
            s->ShowClass2(panel);
        else
            panel->SetActive(true);
    };
    h.addLevelCrash2 = [](GameObject* bm) {
        if (auto* sp = bm ? bm->GetComponent<NPCSpawner>() : nullptr) sp->AddLevelCrash2();
    };
    h.zhiYuan2 = [](GameObject* g) {
        if (ZUV_GameController* c = ControllerOn(g)) c->ZhiYuan2();
    };
}

}  // namespace

void ConnectGame() {
    ConnectSession();
    ConnectCameras();
    ConnectRewards();
}

}  // namespace game
