// Every battle ends: random armies from every catalogue row, at random upgrade
// levels and sizes, in random places on the two grids, each played until a
// team is empty or the battle is drawn within a bound of game time. A draw is
// expected where the rules leave nothing to fight (melee units facing dragons
// alone); any other draw is a stall that the last guard ended, and those must
// stay rare (a unit chasing a target walled in by bodies that stand idle is
// the one known).
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "battle_fixture.h"
#include "game/battle/battle_trial.h"
#include "game/session/game_meta.h"

namespace battle_test {
namespace {

constexpr int kBlocks = 8;  // test cases, run side by side by ctest
constexpr int kBattlesPerBlock = 40;
constexpr double kBound = 900;  // seconds of game time

struct Army {
    std::vector<int> kinds;
    int level = 0;
    int count = 1;
};

std::string Describe(const Army& a) {
    std::ostringstream s;
    s << a.count << " of {";
    for (int k : a.kinds) s << k << ' ';
    s << "} at level " << a.level;
    return s.str();
}

Army RandomArmy(std::mt19937& rng, int rows) {
    Army a;
    // A third of the armies are of one kind, so mirrors and pure armies
    // (dragons against dragons, tanks against tanks) come up as well.
    const int kinds = std::uniform_int_distribution<int>(0, 2)(rng) == 0
                          ? 1
                          : std::uniform_int_distribution<int>(2, 5)(rng);
    for (int k = 0; k < kinds; ++k) a.kinds.push_back(std::uniform_int_distribution<int>(0, rows - 1)(rng));
    a.level = std::uniform_int_distribution<int>(0, 4)(rng);
    // Small armies are the likelier to stall, big ones the costlier to play.
    a.count = std::uniform_int_distribution<int>(0, 3)(rng) == 0
                  ? std::uniform_int_distribution<int>(21, 60)(rng)
                  : std::uniform_int_distribution<int>(1, 20)(rng);
    return a;
}

void Add(const Army& a, NPCTeams team, const TrialGrid& grid, std::mt19937& rng,
         std::vector<TrialUnit>& out) {
    std::uniform_real_distribution<float> x(-grid.halfWidth, grid.halfWidth), z(grid.zNear, grid.zFar);
    const float side = team == NPCTeams::TeamA ? -1.0f : 1.0f;
    for (int i = 0; i < a.count; ++i) {
        const int id = a.kinds[static_cast<size_t>(i) % a.kinds.size()];
        const float px = x(rng);  // x before z, as the armies were always drawn
        out.push_back(CatalogueTrialUnit(id, team, {px, 0, side * z(rng)}, a.level));
    }
}

// True when nobody left may target anybody: melee units facing only dragons.
bool NothingLeftToFight(NPCManager* m) {
    auto stuck = [](const std::vector<NPCs>& own, const std::vector<NPCs>& enemies) {
        for (const NPCs& e : own)
            if (NPCBehaviour* u = e.AI.get()) {
                if (u->WeaponKind() != NPCWeapons::MELEE) return false;
                for (const NPCs& f : enemies)
                    if (NPCBehaviour* v = f.AI.get())
                        if (v->Era != NPCEra::Dragon) return false;
            }
        return true;
    };
    return stuck(m->TeamA_NPC, m->TeamB_NPC) && stuck(m->TeamB_NPC, m->TeamA_NPC);
}

class EveryBattleEndsTest : public BattleFixture, public ::testing::WithParamInterface<int> {};

TEST_P(EveryBattleEndsTest, RandomArmiesFromEveryRow) {
    const int rows = static_cast<int>(GameMeta::GetMetaList().size());
    ASSERT_EQ(rows, 35);
    if (GetParam() == 0)
        std::printf(
            "every battle ends: %d blocks x %d random battles, 1-60 units a side, %d rows, levels 0-4\n",
            kBlocks, kBattlesPerBlock, rows);
    int drawn = 0, stalled = 0;
    double longest = 0;
    for (int k = 0; k < kBattlesPerBlock; ++k) {
        const uint32_t seed = static_cast<uint32_t>(GetParam() * kBattlesPerBlock + k + 1);
        std::mt19937 rng(seed);
        const Army a = RandomArmy(rng, rows), b = RandomArmy(rng, rows);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + Describe(a) + " against " + Describe(b));
        Engine::Get().Reset();
        GameManager::ResetInstance();
        Random::InitState(seed);
        const TrialGrid grid = TrialGridOf(std::max(a.count, b.count));
        std::vector<TrialUnit> units;
        Add(a, NPCTeams::TeamA, grid, rng, units);
        Add(b, NPCTeams::TeamB, grid, rng, units);
        const TrialResult r = RunTrial(units, kBound, 1.0f / 20.0f);
        ASSERT_TRUE(r.ended) << "still fighting after " << r.seconds << " s: " << r.aliveA << " v "
                             << r.aliveB;
        if (r.drawn) {
            ++drawn;
            if (!NothingLeftToFight(NPCManager::Instance())) {
                ++stalled;
                std::printf("seed %u: drawn with something left to fight, %d v %d\n", seed, r.aliveA,
                            r.aliveB);
            }
        }
        longest = std::max(longest, r.seconds);
    }
    std::printf("block %d: %d battles ended, %d drawn (%d of them stalls), longest %.0f s\n", GetParam(),
                kBattlesPerBlock, drawn, stalled, longest);
    EXPECT_LE(stalled, kBattlesPerBlock / 20);
}

INSTANTIATE_TEST_SUITE_P(Blocks, EveryBattleEndsTest, ::testing::Range(0, kBlocks));

}  // namespace
}  // namespace battle_test
