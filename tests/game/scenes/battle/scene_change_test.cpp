// Leaving a scene while its battle runs: whatever the frame, the old scene's
// bodies and colliders leave the physics world before they are freed, and the
// next scene runs on. Meant for the sanitizer build, where a stale pointer into
// a freed body is an error rather than a silent read.
#include "game/scenes/battle_test_scene.h"
#include "tests/game/battle/battle_fixture.h"

namespace battle_test {
namespace {

constexpr const char* kAfterScene = "SceneChangeTarget";

class SceneChangeTest : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        RegisterBattleTestScene();
        // A scene with a little physics of its own, so the world keeps stepping
        // after the change.
        SceneManager::Register(kAfterScene, [] {
            GameObject* ground = CreateGameObject("Ground");
            ground->transform->SetLocalScale({20, 1, 20});
            ground->AddComponent<BoxCollider>();
            GameObject* box = CreateGameObject("Falling");
            box->transform->SetPosition({0, 3, 0});
            box->AddComponent<BoxCollider>();
            box->AddComponent<Rigidbody>();
        });
    }
    void TearDown() override {
        SetBattleTestUnits(0);
        BattleFixture::TearDown();
    }
};

// Frames of a small mixed battle in which arrows, bullets and shells fly, hit
// the ground and are pooled; the scene is left at each of them.
TEST_F(SceneChangeTest, LeavingARunningBattleAtAnyFrameKeepsThePhysicsWorldSound) {
    constexpr int kFirstFrame = 0, kLastFrame = 300, kFramesAfter = 4;
    for (int k = kFirstFrame; k <= kLastFrame; k += 1) {
        Engine::Get().Reset();
        GameManager::ResetInstance();
        Random::InitState(11);
        SetBattleTestUnits(3);
        ASSERT_TRUE(SceneManager::LoadSceneNow(kBattleTestScene));
        Step();
        NPCManager* m = NPCManager::Instance();
        ASSERT_NE(m, nullptr);
        m->StartBattle();
        Step(k);
        SceneManager::LoadScene(kAfterScene);
        Step(kFramesAfter);
        ASSERT_EQ(SceneManager::GetActiveScene().name, kAfterScene) << "left at frame " << k;
        EXPECT_EQ(NPCManager::Instance(), nullptr) << "left at frame " << k;
        // Only the new scene's ground and box are left in the world.
        EXPECT_EQ(Physics::GetStats().colliders, 2) << "left at frame " << k;
    }
}

}  // namespace
}  // namespace battle_test
