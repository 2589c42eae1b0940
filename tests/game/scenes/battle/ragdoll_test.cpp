// Fallen bodies are scenery: the same seeded battle ends up the same, unit for
// unit, with the ragdolls on or off, over many seeds; bodies do start when on,
// never more than the budget at once, and come to rest.
#include "engine/physics/ragdoll.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/scenes/battle_test_scene.h"
#include "tests/game/battle/battle_fixture.h"

namespace battle_test {
namespace {

class RagdollTest : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        RegisterBattleTestScene();
    }
    void TearDown() override {
        Ragdoll::Enabled() = true;
        Ragdoll::Budget() = 16;
        SetBattleTestUnits(0);
        SetBattleTestKinds({});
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
            Ragdoll::Enabled() = on == 1;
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

// Catapult stones burst among the fallen and throw them about; the battle
// still plays the same, unit for unit, with the bodies there or not.
TEST_F(RagdollTest, BlastsAmongTheFallenChangeNoBattle) {
    SetBattleTestKinds({17, 7, 0});
    int started = 0;
    for (uint64_t seed : {5u, 41u, 2024u, 31337u}) {
        std::string dumps[2];
        for (int on = 0; on < 2; ++on) {
            Ragdoll::Enabled() = on == 1;
            Load(12, seed);
            NPCManager::Instance()->StartBattle();
            Run(40.0f);
            dumps[on] = DumpBattle().dump();
            if (on) started += Bodies();
        }
        EXPECT_EQ(dumps[0], dumps[1]) << "seed " << seed;
    }
    EXPECT_GT(started, 0) << "no body ever fell as a ragdoll";
}

TEST_F(RagdollTest, NoMoreThanTheBudgetSimulateAndBodiesComeToRest) {
    Ragdoll::Budget() = 3;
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

// Bodies laid at rest around a blast: those within its radius are thrown
// away from it, farther than they could roll by themselves; those outside
// it, or beyond the budget of moving bodies, keep their pose exactly.
TEST_F(RagdollTest, ABlastThrowsTheBodiesNearItAwayAndLeavesFarOnes) {
    struct Case {
        float distance;
        int budget;
        bool thrown;
    } cases[] = {{1.5f, 16, true}, {4.5f, 16, true}, {7.0f, 16, false}, {30.0f, 16, false}, {2.0f, 0, false}};
    const float radius = 6.0f;
    const Vector3 blast{10, 0, -4};
    for (const Case& c : cases) {
        Engine::Get().Reset();
        Ragdoll::ResetWorld();
        Ragdoll::Budget() = 16;
        // A direction off the axes, so a wrong sign or swapped axis shows.
        Vector3 dir = Vector3{0.6f, 0, 0.8f};
        GameObject* g = CreateGameObject("Body");
        g->transform->SetPosition(blast + dir * c.distance);
        auto* body = g->AddComponent<Ragdoll>();
        ASSERT_TRUE(body->Begin(Vector3::zero(), 1.8f, 0.6f, 0.0f));
        Run(6.0f);
        ASSERT_FALSE(body->simulating()) << "the body should be at rest before the blast";
        Vector3 before = body->torsoPosition();
        Ragdoll::Budget() = c.budget;
        Ragdoll::Blast(blast, radius);
        Run(4.0f);
        Vector3 after = body->torsoPosition();
        Vector3 moved{after.x - before.x, 0, after.z - before.z};
        if (c.thrown) {
            EXPECT_GT(Vector3::Dot(moved, dir), 0.5f) << "at " << c.distance << " not thrown away";
            EXPECT_LT(std::fabs(Vector3::Dot(moved, Vector3{-dir.z, 0, dir.x})), Vector3::Dot(moved, dir))
                << "at " << c.distance << " thrown sideways";
            EXPECT_GT(after.y, -0.05f) << "fell through the ground";
        } else {
            EXPECT_LT((after - before).magnitude(), 1e-4f) << "at " << c.distance << " budget " << c.budget;
        }
    }
}

// Blasts with nonsense figures move nothing and crash nothing.
TEST_F(RagdollTest, ABlastWithBadFiguresIsIgnored) {
    Engine::Get().Reset();
    GameObject* g = CreateGameObject("Body");
    auto* body = g->AddComponent<Ragdoll>();
    ASSERT_TRUE(body->Begin(Vector3::zero(), 1.8f, 0.6f, 0.0f));
    Run(6.0f);
    Vector3 before = body->torsoPosition();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Ragdoll::Blast({nan, 0, 0}, 5.0f);
    Ragdoll::Blast(Vector3::zero(), nan);
    Ragdoll::Blast(Vector3::zero(), inf);
    Ragdoll::Blast(Vector3::zero(), -1.0f);
    Ragdoll::Blast(Vector3::zero(), 5.0f, nan);
    Run(2.0f);
    Vector3 after = body->torsoPosition();
    EXPECT_LT((after - before).magnitude(), 1e-4f);
    EXPECT_FALSE(body->simulating());
}

}  // namespace
}  // namespace battle_test
