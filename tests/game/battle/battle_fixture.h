// Shared set-up of the battle tests: every engine module installed, a fresh
// engine and session per test, and small builders for units made in code.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../support/battle_install.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/renderer.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/services/services.h"
#include "engine/storage/paths.h"
#include "engine/ui/ui.h"
#include "game/battle/battle_hooks.h"
#include "game/battle/npc_animator.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_manager.h"
#include "game/battle/npc_movement.h"
#include "game/battle/npc_state_manager.h"
#include "game/battle/npc_weapon.h"
#include "game/battle/register_battle.h"
#include "game/session/game_manager.h"
#include "tests/support/scratch_dir.h"

namespace battle_test {

using namespace engine;
using namespace game;

// Default frame length of Step and Run. At 60 frames a second, six of them cover one unit tick at
// the default updateDelay of 0.1 s.
constexpr float kFrame = 1.0f / 60.0f;

inline void InstallAll() {
    test_support::InstallBattleModules();
}

// Input of MakeUnit. The defaults give a complete melee fighter of TeamA, so a test sets just the
// fields it is about.
struct UnitSetup {
    NPCTeams team = NPCTeams::TeamA;
    Vector3 pos;
    NPCEra era = NPCEra::Other;
    NPCWeapons weapon = NPCWeapons::MELEE;
    float updateDelay = 0.1f;
    float health = 100;
    float damage = 10;
    float range = 50;
    std::string name = "Unit";
};

class BattleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        // A folder of this test's own: never the player's, and never one that
        // another test process holds at the same time.
        dataDir_ = test_support::TestScratchDir("armybattle-battle");
        std::filesystem::create_directories(dataDir_);
        Storage::SetDataDir(dataDir_.string());
        InstallAll();
        Engine::Get().Reset();
        Debug::ClearLog();
        Audio::ClearPlays();
        GameManager::ResetInstance();
        GameManager::Hooks() = {};
        CameraHooks() = {};
        Random::InitState(7);
    }
    void TearDown() override {
        Engine::Get().Reset();
        GameManager::ResetInstance();
        GameManager::Hooks() = {};
        CameraHooks() = {};
        Storage::SetDataDir("");
        std::error_code ec;
        std::filesystem::remove_all(dataDir_, ec);
    }
    std::filesystem::path dataDir_;

    static void Step(int frames = 1, float dt = kFrame) {
        for (int i = 0; i < frames; ++i) Engine::Get().Step(dt);
    }
    // Adding half rounds to the nearest frame: 0.55 s at kFrame gives 33 frames, even if the float
    // quotient falls just short of 33 and would be cut to 32.
    static void Run(float seconds, float dt = kFrame) { Step(static_cast<int>(seconds / dt + 0.5f), dt); }

    // The battle manager's object and the projectile pool.
    NPCManager* MakeManager() {
        GameObject* pool = CreateGameObject("Projectiles");
        pool->AddComponent<SpawnPool>()->poolName = "Projectiles";
        GameObject* g = CreateGameObject("BattleManager");
        return g->AddComponent<NPCManager>();
    }

    // A unit built in code: behaviour, driver, weapon, mover (no path
    // follower), animator and a trigger capsule. It initialises at the next frame.
    NPCBehaviour* MakeUnit(const UnitSetup& s) {
        GameObject* g = CreateGameObject(s.name);
        g->transform->SetPosition(s.pos);
        auto* b = g->AddComponent<NPCBehaviour>();
        b->Team = s.team;
        b->Era = s.era;
        b->Health = s.health;
        b->Damage = s.damage;
        b->AttackRange = s.range;
        b->MaterialTeamA.name = "blue";
        b->MaterialTeamB.name = "red";
        auto* st = g->AddComponent<NPCStateManager>();
        st->UpdateDelay = s.updateDelay;
        g->AddComponent<NPCWeapon>()->Weapon = s.weapon;
        g->AddComponent<NPCMovement>();
        g->AddComponent<NPCAnimator>();
        auto* anim = g->AddComponent<Animator>();
        // Tests compare these state names as strings. Damage ends with Return and Death with Hold,
        // while the other three loop.
        anim->AddState("Idle", 1.0f, Animator::End::Loop);
        anim->AddState("Run", 0.6f, Animator::End::Loop);
        anim->AddState("Attack", 0.8f, Animator::End::Loop);
        anim->AddState("Damage", 0.4f, Animator::End::Return);
        anim->AddState("Death", 1.5f, Animator::End::Hold);
        g->AddComponent<AudioSource>()->playOnAwake = false;
        auto* cap = g->AddComponent<CapsuleCollider>();
        cap->SetTrigger(true);
        cap->SetCenter({0, 1, 0});
        // The turret is a child, so it moves with the tank until death detaches it. It must be
        // assigned before the first frame, when the unit initialises.
        if (s.era == NPCEra::Tanks) {
            GameObject* turret = CreateGameObject("Turret", g->transform);
            turret->transform->SetLocalPosition({0, 1.5f, 0});
            b->Turret = turret;
        }
        return b;
    }

    // A level controller stand-in: the tagged object and the hook that records
    // each OnLevelCheck.
    std::vector<int>& FakeLevelController() {
        GameObject* g = CreateGameObject("ZUV_GameController");
        g->tag = "GameController";
        GameManager::Hooks().OnLevelCheck = [this](GameObject*, int reason) {
            levelChecks.push_back(reason);
            return true;
        };
        // A reference to the fixture's own list, so a test that keeps it sees later checks arrive
        // without asking again.
        return levelChecks;
    }
    std::vector<int> levelChecks;
};

}  // namespace battle_test
