/*
 * Fills the handler structs of the session, battle, reward and replay code with lambdas that reach
 * the level controller, the cameras, the spawner and the recorder. The lambdas find their target
 * when they are called, through a component on the object passed in or an instance accessor, so
 * connecting needs no scene to be loaded. Where a target is absent they return false, do nothing,
 * log a warning or fall back to a simpler action. The handlers are plain assignments, so
 * connecting again sets the same ones; the camera dump alone is guarded, once per context.
 */
#include "game/scenes/connect_game.h"

#include <string>

#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "game/ads/ad_scheduler.h"
#include "game/ads/reward_hooks.h"
#include "game/army/army_selection.h"
#include "game/army/npc_spawner.h"
#include "game/battle/battle_events.h"
#include "game/battle/battle_hooks.h"
#include "game/cameras/camera_movement.h"
#include "game/replay/battle_recorder.h"
#include "game/replay/replay_hooks.h"
#include "game/scenes/battle_test_scene.h"
#include "game/session/game_manager.h"
#include "game/session/save_data.h"
#include "game/session/saving_off_notice.h"
#include "game/session/zuv_game_controller.h"

namespace game {

using engine::GameObject;

namespace {

// Accepts null, so the handlers below test one result for both a missing object and a missing
// controller.
ZUV_GameController* ControllerOn(GameObject* g) {
    return g ? g->GetComponent<ZUV_GameController>() : nullptr;
}

void ConnectSession() {
    SessionHooks& h = GameManager::Hooks();
    // The result tells the caller whether a controller took the call; the next two handlers keep
    // the same rule.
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
    // Once per engine context: every context registers the game again.
    struct Once {
        bool dumped = false;
    };
    bool& dumped = engine::Context::Current().Part<Once>().dumped;
    if (!dumped) {
        dumped = true;
        RegisterCameraDump();
    }
}

void ConnectRewards() {
    RewardHooks& h = GetRewardHooks();
    h.addGems = [](int gems) {
        AddGems(gems);
        return true;
    };
    h.saveProgress = [] { ZUV_SaveLoad::SaveProgress(); };
    h.showClass2 = [](GameObject* army, GameObject* panel) {
        if (!panel) return;
        // Without a picker on the army object the panel is still opened, by plainly switching it
        // on.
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

void ConnectReplay() {
    BattleEventHooks& events = BattleEvents();
    events.Started = [] { BattleRecorder::Get().BattleStarted(); };
    events.Ended = [] { BattleRecorder::Get().BattleEnded(); };
    ReplaySceneHooks& h = ReplayHooks();
    // The armies switch is shared state that applies to later builds of the test scene, so it is
    // off just around the immediate load. It goes back on whether or not the load worked;
    // otherwise the next ordinary test battle would have a field and no units.
    h.BuildEmptyTestField = [](int perTeam) {
        SetBattleTestUnits(perTeam);
        SetBattleTestArmies(false);
        const bool built = engine::SceneManager::LoadSceneNow(kBattleTestScene);
        SetBattleTestArmies(true);
        return built;
    };
    h.TestFieldUnits = [] { return BattleTestUnits(); };
}

}  // namespace

void ConnectGame() {
    ConnectSession();
    ConnectCameras();
    ConnectRewards();
    ConnectReplay();
    ConnectSavingOffNotice();
}

}  // namespace game
