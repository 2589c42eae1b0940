// Pictures of units in motion, for looking at (skipped unless
// RENDER_TEST_SHOTS=DIR is set and a GL context can be had): a melee blow
// frame by frame from its wind-up to its follow-through, a ranged shot the
// same way, cavalry at the run, and a crowd breathing at rest.
#include <cstdlib>
#include <filesystem>

#include "engine/core/renderer.h"
#include "engine/services/animator.h"
#include "engine/view/camera.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_state_manager.h"
#include "game/battle/npc_weapon.h"
#include "game/scenes/battle_test_scene.h"
#include "game/session/game_constants.h"
#include "level_fixture.h"
#include "tests/engine/render/shared_window.h"

namespace level_test {
namespace {

class ClashPictures : public LevelTest {
protected:
    WindowFrontend* window = nullptr;
    std::string dir;
    void SetUp() override {
        LevelTest::SetUp();
        const char* d = std::getenv("RENDER_TEST_SHOTS");
        if (!d) GTEST_SKIP() << "set RENDER_TEST_SHOTS=DIR for the pictures";
        std::string error;
        game::RegisterGameWithEngine();  // the part models
        window = SharedWindow(&error, 1280, 720);
        if (!window) GTEST_SKIP() << "no GL context here: " << error;
        dir = d;
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        game::SetBattleTestKinds({});
        game::SetBattleTestUnits(0);
        LevelTest::TearDown();
    }
    void Shot(const std::string& name) {
        std::string file = (std::filesystem::path(dir) / name).string();
        EXPECT_TRUE(window->Screenshot(file, nullptr)) << file;
    }
    void Open(std::vector<int> kinds, int perTeam) {
        RegisterBattleTestScene();
        game::SetBattleTestKinds(std::move(kinds));
        game::SetBattleTestUnits(perTeam);
        ASSERT_TRUE(SceneManager::LoadSceneNow(kBattleTestScene));
        Step();
    }
    // A live unit of the given weapon kind whose next blow is due within
    // `within` seconds, or null.
    static NPCBehaviour* AboutToStrike(NPCWeapons weapon, float within) {
        for (GameObject* g : Engine::Get().Objects()) {
            auto* b = g->GetComponent<NPCBehaviour>();
            auto* a = g->GetComponent<Animator>();
            auto* w = g->GetComponent<NPCWeapon>();
            if (!b || !a || !w || w->Weapon != weapon || !a->hasNextBlow() || b->Era != NPCEra::Other)
                continue;
            double until = a->nextBlow() - Time::time();
            if (until > 0 && until < within) return b;
        }
        return nullptr;
    }
    // Frames through one blow, seen from the unit's side.
    void Sequence(NPCWeapons weapon, const std::string& prefix) {
        NPCBehaviour* u = nullptr;
        for (int f = 0; f < 60 * 30 && !u; ++f) {
            Step();
            u = AboutToStrike(weapon, 0.5f);
        }
        ASSERT_NE(u, nullptr) << "no unit came to strike";
        Vector3 p = u->transform()->position();
        Vector3 fwd = u->transform()->forward();
        Vector3 side{fwd.z, 0, -fwd.x};
        Camera* cam = Camera::main();
        ASSERT_NE(cam, nullptr);
        cam->transform()->SetPosition(p + side * 3.2f + fwd * 0.6f + Vector3{0, 1.8f, 0});
        cam->transform()->LookAt(p + fwd * 0.6f + Vector3{0, 1.2f, 0});
        for (int i = 0; i < 16; ++i) {
            Step(2);
            Shot(prefix + std::to_string(i) + ".png");
        }
    }
};

TEST_F(ClashPictures, MeleeBlowFrameByFrame) {
    Open({7}, 1);  // a swordsman each side
    NPCManager::Instance()->StartBattle();
    Sequence(NPCWeapons::MELEE, "clash_melee_");
}

TEST_F(ClashPictures, ArcherShotFrameByFrame) {
    Open({0}, 1);  // an archer each side
    NPCManager::Instance()->StartBattle();
    Sequence(NPCWeapons::PROJECTILE, "clash_archer_");
}

TEST_F(ClashPictures, CavalryAtTheRunAndACrowdAtRest) {
    Open({10, 12, 33, 25}, 4);  // knights, scouts, elephants and giants
    // At rest before the battle: everyone breathes at their own time.
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    Vector3 first{};
    for (GameObject* g : Engine::Get().Objects())
        if (auto* b = g->GetComponent<NPCBehaviour>(); b && b->Team == NPCTeams::TeamA) {
            first = b->transform()->position();
            break;
        }
    cam->transform()->SetPosition(first + Vector3{9, 5, -6});
    cam->transform()->LookAt(first + Vector3{2, 1, 0});
    RunSeconds(1.0f);
    Shot("crowd_rest.png");
    NPCManager::Instance()->StartBattle();
    RunSeconds(2.2f);
    for (GameObject* g : Engine::Get().Objects()) {
        auto* b = g->GetComponent<NPCBehaviour>();
        if (!b || b->CharacterId != 12 || b->NPC_State->State != NPCStates::Chase) continue;
        Vector3 p = b->transform()->position();
        Vector3 fwd = b->transform()->forward();
        Vector3 side{fwd.z, 0, -fwd.x};
        for (int i = 0; i < 6; ++i) {
            // The camera rides along beside the horse.
            p = b->transform()->position();
            cam->transform()->SetPosition(p + side * 7.0f + fwd * 1.0f + Vector3{0, 1.6f, 0});
            cam->transform()->LookAt(p + Vector3{0, 1.0f, 0});
            Shot("cavalry_run_" + std::to_string(i) + ".png");
            Step(3);
        }
        break;
    }
}

}  // namespace
}  // namespace level_test
