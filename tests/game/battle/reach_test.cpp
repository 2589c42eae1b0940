// A ranged unit stops to attack as soon as its target is within its range, so
// its shot must land at every distance up to that range: a unit that stops
// and then misses every shot stands there for the rest of the battle. Every
// ranged row of the catalogue, with its own template and catalogue stats,
// against still targets on the ground and in the air.
#include <cmath>
#include <string>
#include <vector>

#include "battle_fixture.h"
#include "game/battle/battle_trial.h"
#include "game/session/game_meta.h"

namespace battle_test {
namespace {

constexpr int kGroundTarget = 7;   // Swordsman
constexpr int kFlyingTarget = 34;  // Phoenix

class ReachTest : public BattleFixture {
protected:
    static TrialUnit Catalogue(int id, NPCTeams team, Vector3 pos, int level) {
        return CatalogueTrialUnit(id, team, pos, level);
    }

    // Rows whose template fires projectiles or rays.
    static std::vector<int> RangedRows() {
        std::vector<int> rows;
        const int n = static_cast<int>(GameMeta::Instance().MetaData.size());
        for (int id = 0; id < n; ++id) {
            Engine::Get().Reset();
            BuildTrialField(20);
            GameObject* g = SpawnTrialUnit(Catalogue(id, NPCTeams::TeamA, {}, 0));
            if (!g) continue;
            if (auto* w = g->GetComponent<NPCWeapon>(); w && w->Weapon == NPCWeapons::PROJECTILE)
                rows.push_back(id);
        }
        return rows;
    }
};

TEST_F(ReachTest, EveryRangedUnitHitsAStillTargetAnywhereWithinItsRange) {
    const std::vector<int> rows = RangedRows();
    ASSERT_GE(rows.size(), 10u) << "the catalogue lost its ranged rows";
    for (int level : {0, 4})
        for (int id : rows)
            for (int targetId : {kGroundTarget, kFlyingTarget})
                for (float fraction : {0.5f, 0.9f, 1.0f}) {
                    Engine::Get().Reset();
                    GameManager::ResetInstance();
                    Random::InitState(11);
                    BuildTrialField(60);
                    GameObject* shooter = SpawnTrialUnit(Catalogue(id, NPCTeams::TeamA, {0, 0, -20}, level));
                    ASSERT_NE(shooter, nullptr);
                    Step();
                    auto* unit = shooter->GetComponent<NPCBehaviour>();
                    SCOPED_TRACE(unit->gameObject->name + " (row " + std::to_string(id) + ", level " +
                                 std::to_string(level) + ") at " + std::to_string(fraction) +
                                 " of its range against row " + std::to_string(targetId));
                    // The range is squared and measured from the unit's aiming
                    // part (a tank's turret) to the target's root; stand the
                    // target just inside it.
                    Transform* aim = unit->Self.get() ? unit->Self.get() : unit->transform();
                    const Vector3 from = aim->position();
                    const float reach = fraction * std::sqrt(unit->AttackRange) - 0.01f;
                    const float dy = from.y;
                    const float ahead = std::sqrt(std::max(0.0f, reach * reach - dy * dy));
                    TrialUnit t = Catalogue(targetId, NPCTeams::TeamB, {from.x, 0, from.z + ahead}, level);
                    t.health = 1e5f;  // small enough that a float still counts every hit
                    GameObject* target = SpawnTrialUnit(t);
                    ASSERT_NE(target, nullptr);
                    Step();
                    auto* victim = target->GetComponent<NPCBehaviour>();
                    const float before = victim->Health;
                    // Only the shooter fights; the target stands where it is.
                    shooter->GetComponent<NPCStateManager>()->StartBattle();
                    Run(25.0f, 1.0f / 30.0f);
                    const float dealt = before - victim->Health;
                    // Several hits, not one lucky first shot.
                    EXPECT_GE(dealt, 3 * unit->Damage - 0.05f)
                        << "dealt " << dealt << " at a squared distance of " << unit->distanceToTarget
                        << " (range " << unit->AttackRange << ")";
                }
}

}  // namespace
}  // namespace battle_test
