/*
 * Checks when units act and what a single action does. The timing tests step the game one frame at
 * a time and compare a unit's tick count and state around each step, so the handler that ran is
 * inferred from outside rather than hooked. The last three tests skip the battle loop and call
 * Search, LookAtTarget or Attack directly, setting the state, target or frame time by hand first.
 * A manager made in SetUp is shared by the helpers, and units are placed and stepped once before
 * anything is started or called.
 */
#include "battle_fixture.h"

namespace battle_test {
namespace {

// Records which handler ran at each tick of one unit, by watching its driver
// frame by frame (a unit ticks at most once per frame).
struct TickLog {
    std::vector<NPCStates> handlers;  // handler of tick k at index k-1
    std::vector<double> times;        // game time of each tick
};

class StateMachineTest : public BattleFixture {
protected:
    NPCManager* manager = nullptr;
    void SetUp() override {
        BattleFixture::SetUp();
        manager = MakeManager();
    }
    // Steps frames while recording the ticks of `unit`.
    void StepWatching(NPCStateManager* st, TickLog& log, int frames, float dt = kFrame) {
        for (int i = 0; i < frames; ++i) {
            // The state must be read before the step: a handler may change it, so afterwards it
            // names the next handler, not the one that ran.
            NPCStates before = st->State;
            int ticks = st->TickCount;
            Step(1, dt);
            if (st->TickCount == ticks + 1) {
                log.handlers.push_back(before);
                log.times.push_back(Time::time());
            } else {
                // A fatal failure here leaves only this helper; the calling test carries on with a
                // log that is cut short.
                ASSERT_EQ(st->TickCount, ticks) << "more than one tick in a frame";
            }
        }
    }
    // Gives a tick number counted from 1, or -1 if the log holds fewer than n such ticks. With
    // handlers Idle, Idle, Search, the first Search is tick 3.
    static int NthTickOf(const TickLog& log, NPCStates s, int n) {
        int seen = 0;
        for (size_t i = 0; i < log.handlers.size(); ++i)
            if (log.handlers[i] == s && ++seen == n) return static_cast<int>(i) + 1;
        return -1;
    }
};

TEST_F(StateMachineTest, FirstSearchOnSixteenthTickAndTwentyOneTicksAfterAFailure) {
    // A melee unit whose only enemy is a dragon never finds a target.
    UnitSetup a;
    NPCBehaviour* unit = MakeUnit(a);
    UnitSetup d;
    d.team = NPCTeams::TeamB;
    d.pos = {0, 0, 30};
    d.era = NPCEra::Dragon;
    MakeUnit(d);
    Step();
    manager->StartBattle();
    const double start = Time::time();
    TickLog log;
    // The first handler runs inside StartBattle.
    ASSERT_EQ(unit->NPC_State->TickCount, 1);
    // Tick 1 is already over when StepWatching starts, so it is entered by hand. Without it each
    // later tick would sit one index too low and the first search would be reported as 15.
    log.handlers.push_back(NPCStates::Idle);
    log.times.push_back(start);
    StepWatching(unit->NPC_State.get(), log, 60 * 5);
    int first = NthTickOf(log, NPCStates::Search, 1);
    int second = NthTickOf(log, NPCStates::Search, 2);
    EXPECT_EQ(first, 16);
    // Tick 16 comes 15 intervals after tick 1, so 1.5 s means 0.1 s between ticks.
    EXPECT_NEAR(log.times[static_cast<size_t>(first) - 1] - start, 1.5, 1e-4);
    EXPECT_EQ(second - first, 21);
    // With searches at ticks 16 and 37, this covers the twenty ticks 17 to 36 in between.
    for (int k = first + 1; k < second; ++k)
        EXPECT_EQ(log.handlers[static_cast<size_t>(k) - 1], NPCStates::Idle);
}

TEST_F(StateMachineTest, ZeroDelayTicksOncePerFrame) {
    UnitSetup a;
    a.updateDelay = 0;
    NPCBehaviour* unit = MakeUnit(a);
    UnitSetup b;
    b.team = NPCTeams::TeamB;
    b.pos = {0, 0, 40};
    b.updateDelay = 0;
    MakeUnit(b);
    Step();
    manager->StartBattle();
    NPCStateManager* st = unit->NPC_State.get();
    // Read after StartBattle so that a tick run inside that call is not counted among the 50.
    int before = st->TickCount;
    Step(50);
    EXPECT_EQ(st->TickCount - before, 50);
}

TEST_F(StateMachineTest, TimeScaleZeroFreezesTheWholeBattle) {
    UnitSetup a;
    NPCBehaviour* ua = MakeUnit(a);
    UnitSetup b;
    b.team = NPCTeams::TeamB;
    b.pos = {0, 0, 2};
    NPCBehaviour* ub = MakeUnit(b);
    Step();
    manager->StartBattle();
    Run(3.0f);  // both are attacking by now
    Time::timeScale() = 0;
    // Taken with the scale already at zero and no step in between, so exact equality is the right
    // check even for the floats.
    int ta = ua->NPC_State->TickCount, tb = ub->NPC_State->TickCount;
    float ha = ua->Health, hb = ub->Health, at = ua->AttackTime;
    Run(10.0f);
    EXPECT_EQ(ua->NPC_State->TickCount, ta);
    EXPECT_EQ(ub->NPC_State->TickCount, tb);
    EXPECT_EQ(ua->Health, ha);
    EXPECT_EQ(ub->Health, hb);
    EXPECT_EQ(ua->AttackTime, at);
    Time::timeScale() = 1;
    Run(0.5f);
    EXPECT_GT(ua->NPC_State->TickCount, ta);
}

// Only the attacker ticks: the target stays registered but never starts.
struct Duel {
    NPCBehaviour* attacker;
    NPCBehaviour* target;
};

class AttackTimingTest : public StateMachineTest {
protected:
    Duel MakeDuel(NPCEra era, float targetHealth = 1000) {
        UnitSetup a;
        a.era = era;
        a.damage = 10;
        a.range = 50;
        UnitSetup b;
        b.team = NPCTeams::TeamB;
        b.pos = {0, 0, 3};
        b.health = targetHealth;
        Duel d{MakeUnit(a), MakeUnit(b)};
        Step();
        // Starting this one state machine instead of the whole battle keeps the target from
        // hitting back or moving.
        d.attacker->NPC_State->StartBattle();
        return d;
    }
};

TEST_F(AttackTimingTest, FirstHitOnTenthCountedTickAttackAnimationFromNinth) {
    Duel d = MakeDuel(NPCEra::Other);
    NPCStateManager* st = d.attacker->NPC_State.get();
    auto* anim = d.attacker->GetComponent<Animator>();
    int counted = 0, animFrom = -1, hitAt = -1;
    float lastTime = d.attacker->AttackTime;
    for (int f = 0; f < 60 * 8 && hitAt < 0; ++f) {
        int ticks = st->TickCount;
        NPCStates before = st->State;
        Step();
        if (st->TickCount == ticks || before != NPCStates::Attack) continue;
        // AttackTime changes on a counted tick, also on the hit itself, where it falls back to 0.
        // Ticks spent only turning leave it alone and are not counted.
        if (d.attacker->AttackTime != lastTime) ++counted;  // a counted attack tick
        lastTime = d.attacker->AttackTime;
        if (animFrom < 0 && anim->GetCurrentStateName(0) == "Attack") animFrom = counted;
        if (d.target->Health < 1000) hitAt = counted;
    }
    EXPECT_EQ(animFrom, 9);
    EXPECT_EQ(hitAt, 10);
    // Exactly one hit of 10 has landed, since the loop stops at the first loss of health.
    EXPECT_FLOAT_EQ(d.target->Health, 990);
    EXPECT_EQ(d.attacker->AttackTime, 0);
    EXPECT_GE(d.attacker->AttackDelay, d.attacker->MinAttackDelay);
    EXPECT_LE(d.attacker->AttackDelay, d.attacker->MaxAttackDelay);
}

TEST_F(AttackTimingTest, KamikazeDiesAtTheTickAfterItsAttack) {
    std::vector<int> checks = FakeLevelController();
    Duel d = MakeDuel(NPCEra::Kamikaze);
    // This handle turns null once the unit is destroyed, which is what ends the loop below.
    Ref<NPCBehaviour> kamikaze(d.attacker);
    NPCStateManager* st = d.attacker->NPC_State.get();
    int hitTick = -1;
    for (int f = 0; f < 60 * 8 && kamikaze.get(); ++f) {
        Step();
        // Only the first drop in health sets hitTick. At that point the state is already Dead
        // while the unit itself still exists.
        if (hitTick < 0 && d.target->Health < 1000) {
            hitTick = st->TickCount;
            EXPECT_EQ(st->State, NPCStates::Dead);
            EXPECT_TRUE(kamikaze.get()) << "dies at the next tick, not in the attack tick";
        }
    }
    ASSERT_GT(hitTick, 0);
    EXPECT_FALSE(kamikaze.get());
    EXPECT_EQ(st->TickCount, hitTick + 1);
    EXPECT_EQ(manager->TeamACount, 0);
    // Reported like any death: team A is empty, so the level is lost.
    EXPECT_EQ(GameManager::Instance().GameStatus, "Loose");
}

TEST_F(StateMachineTest, EraFilterSetsRangeTenForGoodAgainstAMeleeTank) {
    struct Case {
        NPCEra era;
        NPCWeapons weapon;
        float range;
    };
    for (Case c :
         {Case{NPCEra::Tanks, NPCWeapons::MELEE, 10}, Case{NPCEra::Tanks, NPCWeapons::PROJECTILE, 50},
          Case{NPCEra::Other, NPCWeapons::MELEE, 50}}) {
        // Each case needs an empty world, or the search could find the previous case's target. The
        // manager has to be made anew after the reset.
        Engine::Get().Reset();
        manager = MakeManager();
        UnitSetup a;
        a.weapon = NPCWeapons::PROJECTILE;
        NPCBehaviour* unit = MakeUnit(a);
        UnitSetup t;
        t.team = NPCTeams::TeamB;
        t.pos = {0, 0, 20};
        t.era = c.era;
        t.weapon = c.weapon;
        MakeUnit(t);
        Step();
        unit->NPC_State->ChangeNPCState(NPCStates::Search);
        unit->Search();
        EXPECT_EQ(unit->AttackRange, c.range);
        // Chase follows a successful search even when the target, 20 away, is already inside a
        // range of 50.
        EXPECT_EQ(unit->NPC_State->State, NPCStates::Chase);
        // Never restored, whatever comes next.
        unit->TargetAI_B = nullptr;
        unit->RefreshAttackersList();
        EXPECT_EQ(unit->AttackRange, c.range);
    }
}

TEST_F(StateMachineTest, TurningReachesTheDesiredYawInOneTick) {
    UnitSetup a;
    NPCBehaviour* unit = MakeUnit(a);
    UnitSetup b;
    b.team = NPCTeams::TeamB;
    b.pos = {-3, 0, -3};  // behind and to the left: desired yaw 225
    NPCBehaviour* target = MakeUnit(b);
    Step();
    unit->TargetAI_T = target->transform();
    unit->TargetAI_B = target;
    unit->transform()->SetEulerAngles({0, 10, 0});
    struct Case {
        float dt;
        float expectYaw;
    };
    // The plain interpolation of 10 -> 225 (not the shorter arc through 0).
    for (Case c : {Case{1.0f / 500.0f, 225}, Case{1.0f / 60.0f, 225}, Case{1.0f / 1000.0f, 117.5f}}) {
        SCOPED_TRACE(c.dt);
        // The previous case left the unit turned, so each one starts again from 10.
        unit->transform()->SetEulerAngles({0, 10, 0});
        Time::deltaTime() = c.dt;
        float facing = unit->LookAtTarget();
        EXPECT_NEAR(unit->transform()->eulerAngles().y, c.expectYaw, 0.05f);
        if (c.expectYaw == 225) {
            EXPECT_NEAR(facing, 1.0f, 1e-4f);
        }
    }
}

TEST_F(StateMachineTest, UnitFacingAwayTurnsWithoutCountingAttackTime) {
    UnitSetup a;
    NPCBehaviour* unit = MakeUnit(a);
    UnitSetup b;
    b.team = NPCTeams::TeamB;
    b.pos = {0, 0, -3};
    NPCBehaviour* target = MakeUnit(b);
    Step();
    unit->TargetAI_T = target->transform();
    unit->TargetAI_B = target;
    unit->NPC_State->ChangeNPCState(NPCStates::Attack);
    unit->transform()->SetEulerAngles({0, 0, 0});
    Time::deltaTime() = 1.0f / 1000.0f;  // a quarter turn at most: still facing away
    unit->Attack();
    EXPECT_EQ(unit->AttackTime, 0);
    EXPECT_EQ(unit->NPC_State->State, NPCStates::Attack);
    Time::deltaTime() = kFrame;
    // The longer frame completes the turn, and the same call already counts attack time; no extra
    // tick is lost between facing the target and attacking.
    unit->Attack();
    EXPECT_FLOAT_EQ(unit->AttackTime, 0.1f);
}

}  // namespace
}  // namespace battle_test
