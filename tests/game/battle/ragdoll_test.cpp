// Fallen bodies are scenery: the same seeded battle ends up the same, unit for
// unit, with the ragdolls on or off, over many seeds; bodies do start when on,
// never more than the budget at once, and come to rest.
#include "engine/physics/ragdoll.h"

#include <algorithm>
#include <cmath>

#include "battle_fixture.h"
#include "game/scenes/battle_test_scene.h"

namespace battle_test {
namespace {

class RagdollTest : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        RegisterBattleTestScene();
    }
    void TearDown() override {
        Ragdoll::enabled = true;
        Ragdoll::budget = 16;
        SetBattleTestUnits(0);
        BattleFixture::TearDown();
    }
    void Load(int perTeam, uint64_t seed) {
        Engine::Get().Reset();
        GameManager::ResetInstance();
        Random::InitState(seed);
        SetBattleTestUnits(perTeam);
        ASSERT_TRUE(SceneManager::LoadSceneNow(kBattleTestScene));
        Step();
    }
    static int Bodies() {
        int n = 0;
        for (GameObject* g : Engine::Get().Objects())
            if (auto* r = g->GetComponent<Ragdoll>(); r && r->posed()) ++n;
        return n;
    }
};

TEST_F(RagdollTest, SameSeededBattleWithRagdollsOnAndOff) {
    int started = 0;
    for (uint64_t seed : {3u, 17u, 99u, 1234u, 5150u, 77777u}) {
        std::string dumps[2];
        for (int on = 0; on < 2; ++on) {
            Ragdoll::enabled = on == 1;
            Load(10, seed);
            NPCManager::Instance()->StartBattle();
            Run(30.0f);
            dumps[on] = DumpBattle().dump();
            if (on)
                started += Bodies();
            else
                EXPECT_EQ(Bodies(), 0);
        }
        EXPECT_EQ(dumps[0], dumps[1]) << "seed " << seed;
    }
    EXPECT_GT(started, 0) << "no body ever fell as a ragdoll";
}

TEST_F(RagdollTest, NoMoreThanTheBudgetSimulateAndBodiesComeToRest) {
    Ragdoll::budget = 3;
    Load(14, 5);
    NPCManager::Instance()->StartBattle();
    int most = 0;
    for (int i = 0; i < 60 * 25; ++i) {
        Step();
        most = std::max(most, Ragdoll::Simulating());
    }
    EXPECT_LE(most, 3);
    EXPECT_GT(Bodies(), 0);
    // Some seconds after the last death (slowed by the finishing shot) every
    // body rests on the level ground, the torso within a body's thickness of it.
    Run(30.0f);
    for (GameObject* g : Engine::Get().Objects())
        if (auto* r = g->GetComponent<Ragdoll>(); r && r->posed()) {
            EXPECT_FALSE(r->simulating()) << g->name;
            Vector3 p = r->torsoPosition();
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << g->name;
            EXPECT_GT(p.y, -0.05f) << g->name << " fell through the ground";
            EXPECT_LT(p.y, 1.2f) << g->name << " did not come down";
        }
}

}  // namespace
}  // namespace battle_test
