// The attack motion strikes on the hit only if the animator knows when the
// hit lands: each blow is marked on the frame the rules apply it, and the
// blow ahead is foretold to the frame, across random attack pauses, tick
// periods and both weapon kinds.
#include <cmath>

#include "battle_fixture.h"

namespace battle_test {
namespace {

class BlowTimingTest : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        MakeManager();
    }
};

TEST_F(BlowTimingTest, BlowsAreMarkedWhenTheyLandAndForetoldToTheFrame) {
    struct Case {
        NPCWeapons weapon;
        float updateDelay;
        float minDelay, maxDelay;
    } cases[] = {
        {NPCWeapons::MELEE, 0.1f, 2, 5},
        {NPCWeapons::MELEE, 0.2f, 1, 2.5f},
        {NPCWeapons::PROJECTILE, 0.1f, 3.5f, 6},
        {NPCWeapons::MELEE, 0.05f, 1.5f, 3.5f},
    };
    for (const Case& c : cases) {
        for (uint32_t seed : {3u, 11u, 29u}) {
            SCOPED_TRACE(testing::Message() << "delay " << c.updateDelay << " seed " << seed);
            Engine::Get().Reset();
            MakeManager();
            Random::InitState(seed);
            UnitSetup a;
            a.weapon = c.weapon;
            a.updateDelay = c.updateDelay;
            a.range = 50;
            UnitSetup b;
            b.team = NPCTeams::TeamB;
            b.pos = {0, 0, 3};
            b.health = 1e6f;
            NPCBehaviour* attacker = MakeUnit(a);
            attacker->MinAttackDelay = c.minDelay;
            attacker->MaxAttackDelay = c.maxDelay;
            MakeUnit(b);
            Step();
            attacker->NPC_State->StartBattle();
            auto* anim = attacker->GetComponent<Animator>();

            // What the animator foretold a third of a second ahead, by frame.
            std::vector<double> foretold;
            int blows = 0;
            float lastCounter = attacker->AttackTime;
            for (int f = 0; f < 60 * 25; ++f) {
                Step();
                foretold.push_back(anim->hasNextBlow() ? anim->nextBlow() : -1.0);
                bool landed = attacker->AttackTime < lastCounter;  // reset only by a blow
                lastCounter = attacker->AttackTime;
                if (!landed) continue;
                ++blows;
                ASSERT_TRUE(anim->hasLastBlow());
                EXPECT_DOUBLE_EQ(anim->lastBlow(), Time::time()) << "blow " << blows;
                if (foretold.size() > 20) {
                    double ahead = foretold[foretold.size() - 1 - 20];
                    EXPECT_NEAR(ahead, Time::time(), kFrame * 1.01) << "blow " << blows;
                }
            }
            EXPECT_GE(blows, 3);
        }
    }
}

TEST_F(BlowTimingTest, NoBlowIsForetoldOnceTheUnitStopsAttacking) {
    UnitSetup a;
    UnitSetup b;
    b.team = NPCTeams::TeamB;
    b.pos = {0, 0, 3};
    b.health = 1e6f;
    NPCBehaviour* attacker = MakeUnit(a);
    NPCBehaviour* target = MakeUnit(b);
    Step();
    attacker->NPC_State->StartBattle();
    auto* anim = attacker->GetComponent<Animator>();
    Run(2.5f);  // past the first search and into the attack
    ASSERT_EQ(attacker->NPC_State->State, NPCStates::Attack);
    ASSERT_TRUE(anim->hasNextBlow());
    // The target walks out of reach: the unit gives chase and no blow is due.
    target->transform()->SetPosition({0, 0, 40});
    Run(0.5f);
    EXPECT_NE(attacker->NPC_State->State, NPCStates::Attack);
    EXPECT_FALSE(anim->hasNextBlow());
}

}  // namespace
}  // namespace battle_test
