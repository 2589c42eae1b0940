#include "game/battle/target_search.h"

#include <random>

#include "battle_fixture.h"

namespace battle_test {
namespace {

class TargetSearchTest : public BattleFixture {
protected:
    NPCManager* manager = nullptr;
    void SetUp() override {
        BattleFixture::SetUp();
        manager = MakeManager();
    }
    NPCBehaviour* Unit(NPCTeams team, Vector3 pos, NPCEra era = NPCEra::Other,
                       NPCWeapons w = NPCWeapons::MELEE) {
        UnitSetup s;
        s.team = team;
        s.pos = pos;
        s.era = era;
        s.weapon = w;
        return MakeUnit(s);
    }
    Transform* Find(NPCBehaviour* searcher, bool confined = false) {
        return manager->FindNearestNPC(searcher->Team, searcher->Self.get(), searcher, confined);
    }
    // The pass loop alone, over the other team: where the attacker cap lives
    // (FindNearestNPC looks again without it when the loop finds nothing).
    Transform* Passes(NPCBehaviour* searcher) {
        bool a = searcher->Team == NPCTeams::TeamA;
        return manager->SearchForTargetNPC(a ? manager->TeamA_NPC : manager->TeamB_NPC,
                                           a ? manager->TeamB_NPC : manager->TeamA_NPC,
                                           searcher->Self->position(), searcher);
    }
};

TEST_F(TargetSearchTest, OneUnitPerTeamBothFindEachOther) {
    NPCBehaviour* a = Unit(NPCTeams::TeamA, {0, 0, 0});
    NPCBehaviour* b = Unit(NPCTeams::TeamB, {0, 0, 5});
    Step();
    ASSERT_EQ(manager->TeamACount, 1);
    ASSERT_EQ(manager->TeamBCount, 1);

    EXPECT_EQ(Find(a), b->transform());
    EXPECT_EQ(a->TargetAI_B.get(), b);
    EXPECT_EQ(a->CurrentAttackers, 1);
    ASSERT_EQ(a->NPCAttackers.size(), 1u);
    EXPECT_EQ(a->NPCAttackers[0].AI.get(), b);

    // a now counts 1 attacker: b can take it only in its pass 1, which exists
    // because b's own team has one entry.
    EXPECT_EQ(Find(b), a->transform());
    EXPECT_EQ(b->TargetAI_B.get(), a);

    // With one more attacker on a, no pass of b's search accepts it.
    b->TargetAI_B = nullptr;
    b->NPCAttackers.clear();
    b->CurrentAttackers = 0;
    a->CurrentAttackers = 2;
    EXPECT_EQ(Passes(b), nullptr);
    EXPECT_EQ(b->TargetAI_B.get(), nullptr);
    EXPECT_TRUE(b->NPCAttackers.empty());
}

TEST_F(TargetSearchTest, DragonIsNoTargetForMeleeButForProjectiles) {
    NPCBehaviour* melee = Unit(NPCTeams::TeamA, {0, 0, 0});
    NPCBehaviour* archer = Unit(NPCTeams::TeamA, {2, 0, 0}, NPCEra::Other, NPCWeapons::PROJECTILE);
    NPCBehaviour* dragon = Unit(NPCTeams::TeamB, {0, 0, 8}, NPCEra::Dragon);
    Step();
    EXPECT_EQ(Find(melee), nullptr);
    EXPECT_EQ(melee->TargetAI_B.get(), nullptr);
    EXPECT_TRUE(melee->NPCAttackers.empty());
    EXPECT_EQ(Find(archer), dragon->transform());
    EXPECT_EQ(archer->TargetAI_B.get(), dragon);

    // Past the dragon only nearer candidates count: a foot soldier behind it
    // is never taken by the melee searcher, one in front of it is.
    NPCBehaviour* behind = Unit(NPCTeams::TeamB, {0, 0, 12});
    Step();
    EXPECT_EQ(Find(melee), nullptr);
    NPCBehaviour* front = Unit(NPCTeams::TeamB, {0, 0, 4});
    Step();
    EXPECT_EQ(Find(melee), front->transform());
    (void)behind;
}

TEST_F(TargetSearchTest, CandidateAboveTeamSizeIsNeverChosen) {
    // Own team of 3: passes 0..3 accept candidates with up to 3 attackers.
    struct Case {
        int attackers;
        bool chosen;
    };
    for (Case c : {Case{0, true}, Case{3, true}, Case{4, false}, Case{40, false}}) {
        SCOPED_TRACE(c.attackers);
        Engine::Get().Reset();
        manager = MakeManager();
        NPCBehaviour* s = Unit(NPCTeams::TeamA, {0, 0, 0});
        Unit(NPCTeams::TeamA, {5, 0, 0});
        Unit(NPCTeams::TeamA, {-5, 0, 0});
        NPCBehaviour* near = Unit(NPCTeams::TeamB, {0, 0, 3});
        NPCBehaviour* far = Unit(NPCTeams::TeamB, {0, 0, 30});
        Step();
        near->CurrentAttackers = c.attackers;
        far->CurrentAttackers = 99;
        EXPECT_EQ(Passes(s), c.chosen ? near->transform() : nullptr);
    }
}

TEST_F(TargetSearchTest, EngagementListConfinesLaterSearches) {
    NPCBehaviour* a = Unit(NPCTeams::TeamA, {0, 0, 0});
    NPCBehaviour* first = Unit(NPCTeams::TeamB, {0, 0, 10});
    Step();
    ASSERT_EQ(Find(a), first->transform());
    NPCBehaviour* nearer = Unit(NPCTeams::TeamB, {0, 0, 2});
    Step();
    // LookForTarget confines the search to the non-empty engagement list, so
    // the nearer newcomer is ignored.
    ASSERT_TRUE(a->LookForTarget());
    EXPECT_EQ(a->TargetAI_T.get(), first->transform());
    EXPECT_EQ(a->TargetAI_B.get(), first);
    // Once the list is emptied of gone entries, the whole team counts again.
    Object::Destroy(first->gameObject);
    a->RefreshAttackersList();
    EXPECT_TRUE(a->NPCAttackers.empty());
    EXPECT_EQ(a->CurrentAttackers, 0);
    ASSERT_TRUE(a->LookForTarget());
    EXPECT_EQ(a->TargetAI_B.get(), nearer);
}

TEST_F(TargetSearchTest, GoneCandidatesAreSkippedNotRead) {
    NPCBehaviour* a = Unit(NPCTeams::TeamA, {0, 0, 0});
    NPCBehaviour* gone = Unit(NPCTeams::TeamB, {0, 0, 1});
    NPCBehaviour* alive = Unit(NPCTeams::TeamB, {0, 0, 9});
    Step();
    // Destroyed without unregistering: the registry entry is stale.
    Object::Destroy(gone->gameObject);
    EXPECT_EQ(Find(a), alive->transform());
    Step();  // memory is freed; the entry must still be safe to pass over
    a->TargetAI_B = nullptr;
    a->NPCAttackers.clear();
    EXPECT_EQ(Find(a), alive->transform());
}

// The fast search against the rule as written, on random teams: dragons,
// melee and projectile searchers, gone candidates, ties, confined searches,
// and the searcher itself among its candidates.
TEST_F(TargetSearchTest, FastSearchMatchesLiteralLoop) {
    std::mt19937 rng(12345);
    std::vector<NPCBehaviour*> units;
    for (int i = 0; i < 40; ++i) units.push_back(Unit(NPCTeams::TeamB, {0, 0, 0}));
    std::vector<NPCs> goneEntries;
    for (int i = 0; i < 4; ++i) {
        NPCBehaviour* g = Unit(NPCTeams::TeamB, {0, 0, 0});
        goneEntries.emplace_back(g, g->transform());
        Object::Destroy(g->gameObject);
    }
    NPCBehaviour* searcher = Unit(NPCTeams::TeamA, {0, 0, 0});
    auto* weapon = searcher->GetComponent<NPCWeapon>();
    Step();
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    int accepted = 0, multi = 0;
    for (int trial = 0; trial < 5000; ++trial) {
        int own = pick(8);
        std::vector<NPCs> ownTeam(static_cast<size_t>(own));
        for (NPCBehaviour* u : units) {
            // A small grid makes ties common.
            u->transform()->SetPosition(
                {static_cast<float>(pick(7) - 3), 0, static_cast<float>(pick(7) - 3)});
            u->Era = pick(4) == 0 ? NPCEra::Dragon : NPCEra::Other;
            u->CurrentAttackers = pick(own + 3);
        }
        std::vector<NPCs> candidates;
        int n = pick(25);
        for (int i = 0; i < n; ++i) {
            if (pick(10) == 0)
                candidates.push_back(goneEntries[static_cast<size_t>(pick(4))]);
            else {
                NPCBehaviour* u = units[static_cast<size_t>(pick(static_cast<int>(units.size())))];
                candidates.emplace_back(u, u->transform());
            }
        }
        const bool selfAmong = pick(50) == 0;
        if (selfAmong) candidates.emplace_back(searcher, searcher->transform());
        const bool confined = pick(2) == 0;
        weapon->Weapon = pick(2) == 0 ? NPCWeapons::MELEE : NPCWeapons::PROJECTILE;
        Vector3 pos{static_cast<float>(pick(7) - 3), 0, static_cast<float>(pick(7) - 3)};
        const int startAttackers = pick(own + 3);

        auto run = [&](bool fast, std::vector<NPCs>& list) {
            searcher->NPCAttackers = confined ? candidates : std::vector<NPCs>{};
            searcher->CurrentAttackers = startAttackers;
            searcher->TargetAI_B = nullptr;
            const std::vector<NPCs>& targets = confined ? searcher->NPCAttackers : candidates;
            Transform* r = fast ? SearchForTargetFast(ownTeam, targets, pos, searcher)
                                : SearchForTargetLiteral(ownTeam, targets, pos, searcher);
            list = searcher->NPCAttackers;
            return r;
        };
        std::vector<NPCs> litList, fastList;
        Transform* lit = run(false, litList);
        NPCBehaviour* litTarget = searcher->TargetAI_B.get();
        int litCount = searcher->CurrentAttackers;
        Transform* fast = run(true, fastList);

        SCOPED_TRACE(trial);
        ASSERT_EQ(fast, lit);
        ASSERT_EQ(searcher->TargetAI_B.get(), litTarget);
        ASSERT_EQ(searcher->CurrentAttackers, litCount);
        ASSERT_EQ(fastList.size(), litList.size());
        for (size_t i = 0; i < litList.size(); ++i) {
            ASSERT_EQ(fastList[i].AI.id(), litList[i].AI.id());
            ASSERT_EQ(fastList[i].AITransform.id(), litList[i].AITransform.id());
        }
        if (lit) ++accepted;
        if (litList.size() > (confined ? candidates.size() : 0u) + 1) ++multi;
    }
    // The random cases must reach the interesting paths.
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(multi, 100);
}

// The fast search keeps a packed copy of a long list's positions and counts
// between searches. Over a run of searches on one team list, every kind of
// change the copy must notice comes between two of them: a move, a count
// written (once, or often enough to outrun the log of writes), an entry
// swapped in place, entries added and removed, a unit destroyed, the same unit
// twice in the list. Each search must still give the literal answers.
TEST_F(TargetSearchTest, FastSearchStaysExactWhileALongListChanges) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        auto spot = [&]() {
            return Vector3{static_cast<float>(pick(9) - 4), 0, static_cast<float>(pick(9) - 4)};
        };
        std::vector<NPCBehaviour*> pool;
        for (int i = 0; i < 120; ++i) pool.push_back(Unit(NPCTeams::TeamB, spot()));
        NPCBehaviour* searcher = Unit(NPCTeams::TeamA, {0, 0, 0});
        auto* weapon = searcher->GetComponent<NPCWeapon>();
        Step();
        std::vector<NPCs> list;
        for (int i = 0; i < 90; ++i)
            list.emplace_back(pool[static_cast<size_t>(i)], pool[static_cast<size_t>(i)]->transform());
        auto any = [&]() { return pool[static_cast<size_t>(pick(static_cast<int>(pool.size())))]; };
        // Half the time a unit the list already holds: duplicates and writes
        // that matter are then common.
        auto listed = [&]() {
            NPCBehaviour* u = list[static_cast<size_t>(pick(static_cast<int>(list.size())))].AI.get();
            return u && pick(2) == 0 ? u : any();
        };
        std::vector<NPCs> ownTeam(4);

        for (int step = 0; step < 300; ++step) {
            switch (pick(9)) {
                case 0:
                    any()->transform()->SetPosition(spot());
                    break;
                case 1:
                    any()->CurrentAttackers = pick(7);
                    break;
                case 2: {  // more writes than the log keeps, the last one a change
                    NPCBehaviour* u = any();
                    for (int i = 0; i < 5000; ++i) u->CurrentAttackers = i % 3;
                    u->CurrentAttackers = pick(7);
                    break;
                }
                case 3: {
                    NPCBehaviour* u = any();
                    list[static_cast<size_t>(pick(static_cast<int>(list.size())))] = NPCs(u, u->transform());
                    break;
                }
                case 4:
                    if (list.size() < 110) {
                        NPCBehaviour* u = listed();
                        list.emplace_back(u, u->transform());
                    }
                    break;
                case 5:
                    if (list.size() > 70) list.erase(list.begin() + pick(static_cast<int>(list.size())));
                    break;
                case 6:
                    if (pick(4) == 0 && pool.size() > 60) {
                        const size_t k = static_cast<size_t>(pick(static_cast<int>(pool.size())));
                        Object::Destroy(pool[k]->gameObject);
                        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(k));
                        Step();  // its memory goes; the list keeps its entries
                    }
                    break;
                case 7:
                    any()->Era = pick(3) == 0 ? NPCEra::Dragon : NPCEra::Other;
                    break;
                default:
                    break;  // the same list again, nothing changed
            }
            weapon->Weapon = pick(2) == 0 ? NPCWeapons::MELEE : NPCWeapons::PROJECTILE;
            ownTeam.resize(static_cast<size_t>(pick(8)));
            const Vector3 pos = spot();
            auto run = [&](bool fast, std::vector<NPCs>& got, int& count, NPCBehaviour*& target) {
                searcher->NPCAttackers.clear();
                searcher->CurrentAttackers = 0;
                searcher->TargetAI_B = nullptr;
                Transform* r = fast ? SearchForTargetFast(ownTeam, list, pos, searcher)
                                    : SearchForTargetLiteral(ownTeam, list, pos, searcher);
                got = searcher->NPCAttackers;
                count = searcher->CurrentAttackers;
                target = searcher->TargetAI_B.get();
                return r;
            };
            std::vector<NPCs> litList, fastList;
            int litCount = 0, fastCount = 0;
            NPCBehaviour *litTarget = nullptr, *fastTarget = nullptr;
            // Fast first as well as second: its copy must not depend on the
            // literal run having just read everything.
            const bool fastFirst = step % 2 == 0;
            Transform* fast = nullptr;
            Transform* lit = nullptr;
            if (fastFirst) fast = run(true, fastList, fastCount, fastTarget);
            lit = run(false, litList, litCount, litTarget);
            if (!fastFirst) fast = run(true, fastList, fastCount, fastTarget);

            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
            ASSERT_EQ(fast, lit);
            ASSERT_EQ(fastTarget, litTarget);
            ASSERT_EQ(fastCount, litCount);
            ASSERT_EQ(fastList.size(), litList.size());
            for (size_t i = 0; i < litList.size(); ++i) ASSERT_TRUE(fastList[i].AI == litList[i].AI);
        }
        for (NPCBehaviour* u : pool) Object::Destroy(u->gameObject);
        Object::Destroy(searcher->gameObject);
        Step();
    }
}

}  // namespace
}  // namespace battle_test
