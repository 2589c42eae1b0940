// Battles that used to run for ever: shots passing under a flyer, two big
// melee bodies held apart by their avoidance, and the attacker cap hiding a
// unit from everyone who could fight it. Real unit templates on a real field.
#include <string>
#include <vector>

#include "engine/core/time.h"
#include "game/battle/battle_trial.h"
#include "game/battle/target_search.h"
#include "game/scenes/battle_test_scene.h"
#include "game/session/game_meta.h"
#include "tests/game/battle/battle_fixture.h"

namespace battle_test {
namespace {

class StallTest : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        RegisterBattleTestScene();
    }
    static TrialUnit Catalogue(int id, NPCTeams team, Vector3 pos, int level = 0) {
        return CatalogueTrialUnit(id, team, pos, level);
    }
};

// A flyer standing still is hit by every kind of shot, not only by hit-scan
// and explosive ones: the aim goes to its raised body, not to its root.
TEST_F(StallTest, StandingFlyerTakesDamageFromArrowsAndFireballs) {
    struct Case {
        int shooter;
        float distance;
    };
    // Archer, Crossbowman, Mage, Fire Mage, Archmage, Phoenix.
    for (Case c : {Case{0, 12}, Case{0, 18}, Case{1, 18}, Case{22, 15}, Case{27, 16}, Case{32, 18},
                   Case{34, 12}, Case{34, 18}}) {
        SCOPED_TRACE("shooter " + std::to_string(c.shooter) + " at " + std::to_string(c.distance) + " m");
        Engine::Get().Reset();
        GameManager::ResetInstance();
        BuildTrialField(40);
        GameObject* shooter = SpawnTrialUnit(Catalogue(c.shooter, NPCTeams::TeamA, {0, 0, -c.distance / 2}));
        GameObject* phoenix = SpawnTrialUnit(Catalogue(34, NPCTeams::TeamB, {0, 0, c.distance / 2}));
        ASSERT_NE(shooter, nullptr);
        ASSERT_NE(phoenix, nullptr);
        Step();
        auto* target = phoenix->GetComponent<NPCBehaviour>();
        const float before = target->Health;
        // Only the shooter fights; the flyer stands where it is.
        shooter->GetComponent<NPCStateManager>()->StartBattle();
        Run(30.0f, 1.0f / 30.0f);
        ASSERT_NE(phoenix->GetComponent<NPCBehaviour>(), nullptr) << "the flyer fell";
        // Several hits in 30 s, not one lucky first shot.
        const float dealt = before - target->Health;
        const float perHit = shooter->GetComponent<NPCBehaviour>()->Damage;
        EXPECT_GE(dealt, 3 * perHit - 1e-3f) << "dealt " << dealt;
    }
}

// Two bodies whose avoidance radii keep them farther apart than the attack
// range still fight; a range the bodies can reach is compared as it stands.
TEST_F(StallTest, HeavyMeleeBodiesReachEachOther) {
    struct Case {
        int a, b;
    };
    // Heavy Tank, War Elephant, Titan, Shieldbearer, Light Tank.
    for (Case c :
         {Case{19, 19}, Case{19, 33}, Case{33, 19}, Case{31, 19}, Case{11, 33}, Case{31, 31}, Case{18, 19}}) {
        SCOPED_TRACE(std::to_string(c.a) + " against " + std::to_string(c.b));
        Engine::Get().Reset();
        GameManager::ResetInstance();
        TrialResult r = RunTrial(
            {Catalogue(c.a, NPCTeams::TeamA, {0, 0, -8}), Catalogue(c.b, NPCTeams::TeamB, {0, 0, 8})}, 300);
        EXPECT_TRUE(r.ended && !r.drawn) << r.seconds << " s, drawn " << r.drawn;
        EXPECT_NE(r.winner, -1);
    }
}

TEST_F(StallTest, ReachableRangeKeepsRangesTheBodiesCanReach) {
    MakeManager();
    UnitSetup s;
    s.range = 50;
    NPCBehaviour* a = MakeUnit(s);
    s.team = NPCTeams::TeamB;
    s.pos = {0, 0, 5};
    NPCBehaviour* b = MakeUnit(s);
    auto* ra = a->gameObject->AddComponent<LocalAvoidance>();
    auto* rb = b->gameObject->AddComponent<LocalAvoidance>();
    Step();
    a->TargetAI_B = b;
    a->TargetAI_T = b->transform();
    struct Case {
        float range, radiusA, radiusB, expected;
    };
    // Held apart at 1.3 times the touching distance: 1.3 m for two small
    // bodies, 4.16 m for two big ones.
    for (Case c : {Case{50, 0.5f, 0.5f, 50}, Case{10, 0.5f, 0.5f, 10}, Case{1, 0.5f, 0.5f, 1.69f},
                   Case{10, 1.6f, 1.6f, 17.3056f}, Case{18, 1.6f, 1.6f, 18}, Case{12, 1.5f, 1.5f, 15.21f},
                   Case{7, 0.8f, 0.8f, 7}}) {
        SCOPED_TRACE(c.range);
        a->AttackRange = c.range;
        ra->radius = c.radiusA;
        rb->radius = c.radiusB;
        EXPECT_NEAR(a->ReachableRange(), c.expected, 1e-4f);
    }
    // A body without avoidance is not held apart.
    Object::Destroy(rb);
    Step();
    ra->radius = 0.5f;
    a->AttackRange = 1;
    EXPECT_EQ(a->ReachableRange(), 1.0f);
}

// Forty Giants a side: every Giant ends up fought, none chases for ever
// behind enemies that may not pick it.
TEST_F(StallTest, GiantMirrorEnds) {
    for (uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        Engine::Get().Reset();
        GameManager::ResetInstance();
        Random::InitState(seed);
        SetBattleTestKinds({25});
        SetBattleTestUnits(40);
        ASSERT_TRUE(SceneManager::LoadSceneNow(kBattleTestScene));
        Step(1, 1.0f / 30);
        NPCManager* m = NPCManager::Instance();
        m->StartBattle();
        const double start = Time::time();
        while (m->TeamACount > 0 && m->TeamBCount > 0 && !m->BattleDrawn && Time::time() - start < 400)
            Step(1, 1.0f / 30);
        EXPECT_TRUE(!m->BattleDrawn && (m->TeamACount == 0 || m->TeamBCount == 0))
            << Time::time() - start << " s, " << m->TeamACount << " v " << m->TeamBCount;
    }
    SetBattleTestKinds({});
    SetBattleTestUnits(0);
}

// The deadlock itself, in a small fixture: the only enemy has more
// engagements than the searcher's team has units.
TEST_F(StallTest, SearchLooksPastTheCapWhenItHidesEveryEnemy) {
    MakeManager();
    UnitSetup s;
    NPCBehaviour* a = MakeUnit(s);
    s.team = NPCTeams::TeamB;
    s.pos = {0, 0, 6};
    NPCBehaviour* giant = MakeUnit(s);
    s.pos = {0, 0, 20};
    NPCBehaviour* farther = MakeUnit(s);
    Step();
    NPCManager* m = NPCManager::Instance();
    giant->CurrentAttackers = 40;
    farther->CurrentAttackers = 40;
    EXPECT_EQ(m->SearchForTargetNPC(m->TeamA_NPC, m->TeamB_NPC, a->transform()->position(), a), nullptr);
    EXPECT_EQ(m->FindNearestNPC(a->Team, a->transform(), a, false), giant->transform());
    EXPECT_EQ(a->TargetAI_B.get(), giant);
    ASSERT_EQ(a->NPCAttackers.size(), 1u);
    EXPECT_EQ(a->CurrentAttackers, 1);
    // The cap still rules while anyone may be picked: the nearer capped enemy
    // is passed over for the farther one under the cap.
    a->NPCAttackers.clear();
    a->CurrentAttackers = 0;
    a->TargetAI_B = nullptr;
    farther->CurrentAttackers = 0;
    EXPECT_EQ(m->FindNearestNPC(a->Team, a->transform(), a, false), farther->transform());
    // Melee searchers still never take a dragon, capped or not.
    a->NPCAttackers.clear();
    a->CurrentAttackers = 0;
    giant->Era = NPCEra::Dragon;
    farther->Era = NPCEra::Dragon;
    farther->CurrentAttackers = 40;
    EXPECT_EQ(m->FindNearestNPC(a->Team, a->transform(), a, false), nullptr);
}

// A battle that cannot go on (melee units facing only dragons) ends as a
// draw after a minute without damage, with its own log line.
TEST_F(StallTest, BattleWithoutDamageEndsInADraw) {
    std::vector<int>& checks = FakeLevelController();
    TrialResult r = RunTrial(
        {Catalogue(29, NPCTeams::TeamA, {0, 0, -8}), Catalogue(29, NPCTeams::TeamB, {0, 0, 8})}, 200);
    EXPECT_TRUE(r.ended);
    EXPECT_TRUE(r.drawn);
    EXPECT_EQ(r.winner, -1);
    EXPECT_NEAR(r.seconds, NPCManager::kDrawAfterSeconds, 0.5);
    EXPECT_EQ(r.aliveA, 1);
    EXPECT_EQ(r.aliveB, 1);
    int lines = 0;
    for (const LogEntry& e : Debug::Entries()) lines += e.text == NPCManager::kDrawText;
    EXPECT_EQ(lines, 1);
    // In a level a draw is not a win: the level controller hears a loss once.
    EXPECT_EQ(checks, std::vector<int>{1});
    EXPECT_EQ(GameManager::Instance().GameStatus, "Loose");
    // The result holds: nobody ticks or walks on.
    NPCManager* m = NPCManager::Instance();
    for (auto& d : m->TeamA_NPCManager) EXPECT_FALSE(d->ticking());
    Run(5.0f);
    EXPECT_EQ(m->EndsReported, 1);
}

// Slow armies far apart take longer than the guard's minute to meet; while
// they close in, the battle is not stalled and ends by a kill.
TEST_F(StallTest, SlowArmiesFarApartEndByAKillNotADraw) {
    struct Case {
        int a, b, perTeam;
    };
    // Heavy Tanks, Shieldbearers, Titan against Heavy Tank, Catapults.
    for (Case c : {Case{19, 19, 1}, Case{11, 11, 5}, Case{31, 19, 1}, Case{17, 17, 3}}) {
        SCOPED_TRACE(std::to_string(c.perTeam) + " x " + std::to_string(c.a) + " against " +
                     std::to_string(c.b));
        Engine::Get().Reset();
        GameManager::ResetInstance();
        Random::InitState(5);
        BuildTrialField(170);
        for (int k = 0; k < c.perTeam; ++k) {
            const float x = (k - (c.perTeam - 1) * 0.5f) * 3.0f;
            ASSERT_NE(SpawnTrialUnit(Catalogue(c.a, NPCTeams::TeamA, {x, 0, -150})), nullptr);
            ASSERT_NE(SpawnTrialUnit(Catalogue(c.b, NPCTeams::TeamB, {x, 0, 150})), nullptr);
        }
        Step();
        NPCManager* m = NPCManager::Instance();
        ASSERT_NE(m, nullptr);
        m->StartBattle();
        const double start = Time::time();
        while (m->TeamACount > 0 && m->TeamBCount > 0 && !m->BattleDrawn && Time::time() - start < 900)
            Step(1, 1.0f / 30.0f);
        EXPECT_FALSE(m->BattleDrawn) << "drawn after " << Time::time() - start << " s";
        EXPECT_TRUE((m->TeamACount == 0) != (m->TeamBCount == 0))
            << m->TeamACount << " v " << m->TeamBCount << " after " << Time::time() - start << " s";
        // The walk alone outlasts the guard's minute, or the case shows nothing.
        EXPECT_GT(Time::time() - start, NPCManager::kDrawAfterSeconds);
    }
}

// Ranged mirrors used to stand at their range missing every shot: a single
// unit against its own kind ends by a kill at every gap, near and far.
TEST_F(StallTest, RangedMirrorsEndByAKillAtEveryGap) {
    for (int id : {5, 20, 17, 21})  // Longbowman, Cannon, Catapult, Ballista
        for (float gap : {16.0f, 32.0f, 64.0f, 150.0f}) {
            SCOPED_TRACE("row " + std::to_string(id) + " at " + std::to_string(gap) + " m");
            Engine::Get().Reset();
            GameManager::ResetInstance();
            Random::InitState(3);
            BuildTrialField(gap / 2 + 20);
            ASSERT_NE(SpawnTrialUnit(Catalogue(id, NPCTeams::TeamA, {0, 0, -gap / 2})), nullptr);
            ASSERT_NE(SpawnTrialUnit(Catalogue(id, NPCTeams::TeamB, {0, 0, gap / 2})), nullptr);
            Step();
            NPCManager* m = NPCManager::Instance();
            ASSERT_NE(m, nullptr);
            m->StartBattle();
            const double start = Time::time();
            while (m->TeamACount > 0 && m->TeamBCount > 0 && !m->BattleDrawn && Time::time() - start < 600)
                Step(1, 1.0f / 30.0f);
            EXPECT_FALSE(m->BattleDrawn) << "drawn after " << Time::time() - start << " s";
            EXPECT_TRUE((m->TeamACount == 0) != (m->TeamBCount == 0))
                << m->TeamACount << " v " << m->TeamBCount << " after " << Time::time() - start << " s";
        }
}

}  // namespace
}  // namespace battle_test
