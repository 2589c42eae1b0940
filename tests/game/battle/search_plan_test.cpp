// A search worked out ahead from a snapshot is taken only while it is still
// the answer the unit's own search would give; whenever it is taken, the
// unit ends up exactly as after its own search.
#include "game/battle/search_plan.h"

#include <functional>
#include <vector>

#include "battle_fixture.h"
#include "engine/core/parallel.h"

namespace battle_test {
namespace {

class SearchPlanTest : public BattleFixture {
protected:
    NPCManager* manager = nullptr;
    void SetUp() override {
        BattleFixture::SetUp();
        // The plans are made only when more than one thread can share them.
        Parallel::SetThreadCount(2);
        manager = MakeManager();
    }
    void TearDown() override {
        Parallel::SetThreadCount(1);
        BattleFixture::TearDown();
    }
    NPCBehaviour* Unit(NPCTeams team, Vector3 pos, NPCEra era = NPCEra::Other) {
        UnitSetup s;
        s.team = team;
        s.pos = pos;
        s.era = era;
        return MakeUnit(s);
    }
};

struct SearchResult {
    Transform* target = nullptr;
    NPCBehaviour* targetAI = nullptr;
    std::vector<NPCBehaviour*> list;
    int count = 0;
    bool operator==(const SearchResult&) const = default;
};

SearchResult Outcome(NPCBehaviour* u, Transform* t) {
    SearchResult r;
    r.target = t;
    r.targetAI = u->TargetAI_B.get();
    for (const NPCs& e : u->NPCAttackers) r.list.push_back(e.AI.get());
    r.count = u->CurrentAttackers;
    return r;
}

void Clear(NPCBehaviour* u) {
    u->TargetAI_B = nullptr;
    u->NPCAttackers.clear();
    u->CurrentAttackers = 0;
}

TEST_F(SearchPlanTest, APlanStandsOnlyWhileNothingItsAnswerDependsOnChanged) {
    // Team B in list order: c (5 m, one attacker), x (4 m, none), y (3 m,
    // two attackers), d (9 m, none, a dragon). Team A: the searcher and two
    // far ones, so three passes. The searcher takes x at pass 0; at pass 1 c
    // is visited and passed over (x is nearer); at pass 2 y is taken.
    struct Units {
        NPCBehaviour *far1, *far2, *c, *x, *y, *d;
    };
    struct Case {
        const char* what;
        std::function<void(NPCManager*, const Units&)> change;
        bool taken;
    };
    auto leave = [](NPCManager* m, NPCBehaviour* u) { m->RemoveFromNPCList(u->Team, u, u->transform()); };
    const std::vector<Case> cases = {
        {"nothing changed", [](NPCManager*, const Units&) {}, true},
        {"a passed-over count rose", [](NPCManager*, const Units& u) { u.c->CurrentAttackers = 3; }, true},
        {"a count written back unchanged", [](NPCManager*, const Units& u) { u.d->CurrentAttackers = 0; },
         true},
        {"a passed-over count fell", [](NPCManager*, const Units& u) { u.c->CurrentAttackers = 0; }, false},
        {"a taken count rose", [](NPCManager*, const Units& u) { u.x->CurrentAttackers = 1; }, false},
        {"a taken count fell", [](NPCManager*, const Units& u) { u.y->CurrentAttackers = 1; }, false},
        {"a passed-over candidate left", [&](NPCManager* m, const Units& u) { leave(m, u.c); }, true},
        {"a never-nearer candidate left", [&](NPCManager* m, const Units& u) { leave(m, u.d); }, true},
        {"a taken candidate left", [&](NPCManager* m, const Units& u) { leave(m, u.x); }, false},
        // Two passes still reach y (eligible at pass 2); one does not.
        {"the own team lost one", [&](NPCManager* m, const Units& u) { leave(m, u.far1); }, true},
        {"the own team lost two",
         [&](NPCManager* m, const Units& u) {
             leave(m, u.far1);
             leave(m, u.far2);
         },
         false},
        {"a unit joined the enemy",
         [&](NPCManager* m, const Units& u) { m->AddToNPCList(NPCTeams::TeamB, u.d, u.d->transform()); },
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Engine::Get().Reset();
        manager = MakeManager();
        NPCBehaviour* s = Unit(NPCTeams::TeamA, {0, 0, 0});
        Units u;
        u.far1 = Unit(NPCTeams::TeamA, {100, 0, 0});
        u.far2 = Unit(NPCTeams::TeamA, {-100, 0, 0});
        u.c = Unit(NPCTeams::TeamB, {0, 0, 5});
        u.x = Unit(NPCTeams::TeamB, {0, 0, 4});
        u.y = Unit(NPCTeams::TeamB, {0, 0, 3});
        u.d = Unit(NPCTeams::TeamB, {0, 0, 9}, NPCEra::Dragon);
        Step();
        ASSERT_EQ(manager->TeamBCount, 4);
        u.c->CurrentAttackers = 1;
        u.y->CurrentAttackers = 2;

        PlanSearches(*manager, {s});
        k.change(manager, u);
        const Vector3 from = s->Self->position();
        Transform* planned = nullptr;
        const bool taken = TakePlannedSearch(*manager, s, from, &planned);
        EXPECT_EQ(taken, k.taken);
        const SearchResult fromPlan = Outcome(s, planned);

        // The unit's own search on the same state is the reference.
        Clear(s);
        Transform* own = manager->FindNearestNPC(s->Team, s->Self.get(), s, false);
        if (taken) {
            EXPECT_TRUE(fromPlan == Outcome(s, own));
        } else {
            EXPECT_EQ(fromPlan.list.size(), 0u) << "a stale plan must leave the unit untouched";
        }
        if (k.taken) {
            // The premise of the table: the search takes x, then y.
            const std::vector<NPCBehaviour*> xy{u.x, u.y};
            EXPECT_EQ(fromPlan.list, xy);
        }
    }
}

TEST_F(SearchPlanTest, APlanAnswersOneSearchAndOnlyInItsFrame) {
    NPCBehaviour* a = Unit(NPCTeams::TeamA, {0, 0, 0});
    NPCBehaviour* b = Unit(NPCTeams::TeamB, {0, 0, 5});
    Step();
    const Vector3 from = a->Self->position();
    Transform* t = nullptr;

    PlanSearches(*manager, {a});
    EXPECT_TRUE(TakePlannedSearch(*manager, a, from, &t));
    EXPECT_EQ(t, b->transform());
    EXPECT_FALSE(TakePlannedSearch(*manager, a, from, &t)) << "the same plan answered twice";

    Clear(a);
    PlanSearches(*manager, {a});
    Step();
    // A new frame makes its own plans (here none: nobody is due to search).
    EXPECT_FALSE(TakePlannedSearch(*manager, a, from, &t));

    // A searcher that moved since the snapshot searches itself.
    PlanSearches(*manager, {a});
    EXPECT_FALSE(TakePlannedSearch(*manager, a, from + Vector3{0, 0, 1}, &t));

    // Switched off, no plan is ever taken.
    SetSearchPlans(false);
    PlanSearches(*manager, {a});
    EXPECT_FALSE(TakePlannedSearch(*manager, a, from, &t));
    SetSearchPlans(true);
}

}  // namespace
}  // namespace battle_test
