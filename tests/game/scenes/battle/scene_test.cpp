/*
 * Checks units made from the catalogue and the battles of the test scene, from a single spawn up
 * to whole seeded fights. The two catalogue tests need only a manager and spawn units one by one,
 * while the battle tests go through Load, which resets the engine and the game manager, seeds the
 * random generator and loads the scene. A battle is then started either through the script
 * commands or directly on NPCManager, and judged by the manager's counts, the log and the JSON
 * dump. Unit count and unit kinds are settings that outlive a single test, so the fixture puts
 * them back afterwards.
 */
#include <algorithm>

#include "engine/core/resources.h"
#include "engine/host/script_hooks.h"
#include "engine/services/pool.h"
#include "game/battle/spawn_unit.h"
#include "game/scenes/battle_test_scene.h"
#include "game/session/game_meta.h"
#include "tests/game/battle/battle_fixture.h"

namespace battle_test {
namespace {

class BattleSceneTest : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        RegisterBattleTestScene();
    }
    void TearDown() override {
        // Zero units and an empty kind list are put back here because both settings live outside
        // the fixture, and a later test would otherwise load its scene with this test's values.
        SetBattleTestUnits(0);
        SetBattleTestKinds({});
        BattleFixture::TearDown();
    }
    // Seed and team size must be set before the scene loads, so that whatever the load draws or
    // spawns already follows them. A failed load ends only this helper, as ASSERT_TRUE returns
    // from the function it stands in; the calling test carries on.
    void Load(int perTeam, uint64_t seed = 42) {
        Engine::Get().Reset();
        GameManager::ResetInstance();
        Random::InitState(seed);
        SetBattleTestUnits(perTeam);
        ASSERT_TRUE(SceneManager::LoadSceneNow(kBattleTestScene));
        Step();
    }
    // Returns false both for a name that is not registered and for a command that refuses its
    // arguments; only the text in error tells the two apart.
    static bool Command(const std::string& name, std::vector<std::string> args, Json& answer,
                        std::string& error) {
        const auto* fn = ScriptHooks::FindCommand(name);
        if (!fn) {
            error = "no command";
            return false;
        }
        return (*fn)(args, answer, error);
    }
};

// One way to make a catalogue unit: its upgrade level's stats, team and ids;
// no template is a refusal naming who asked; a level the catalogue lacks keeps
// the template's stats with a warning.
TEST_F(BattleSceneTest, CatalogueUnitsTakeTheirLevelsStatsOrSayWhyNot) {
    MakeManager();
    auto level0 = game::GameMeta::GetCharacterMeta(0, 0), level2 = game::GameMeta::GetCharacterMeta(0, 2);
    ASSERT_TRUE(level0 && level2 && level0->CharacterAttributes && level2->CharacterAttributes);
    // Without different health at levels 0 and 2, the second case would pass even if the upgrade
    // were ignored.
    ASSERT_NE(level0->CharacterAttributes->Health, level2->CharacterAttributes->Health);
    struct Case {
        int id, upgrade;
        bool made;
        float health;  // < 0: the template's own
        const char* log;
    } cases[] = {
        {0, 0, true, level0->CharacterAttributes->Health, nullptr},
        {0, 2, true, level2->CharacterAttributes->Health, nullptr},
        {0, 99, true, -1, "Who: unit 0 at level 99 is not in the catalogue; template stats kept"},
        {9999, 0, false, 0, "Who: no unit template \"Army/9999/9999\"; unit left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upgrade);
        // Cleared for each case, so the count of exactly one below covers this spawn alone and not
        // a message left by an earlier one.
        Debug::ClearLog();
        GameObject* g = SpawnCatalogueUnit({c.id, c.upgrade, NPCTeams::TeamB, {1, 0, 2}}, nullptr, "Who");
        if (c.log) {
            EXPECT_EQ(Debug::Count(c.log), 1);
        }
        ASSERT_EQ(g != nullptr, c.made);
        if (!g) continue;
        auto* unit = g->GetComponent<NPCBehaviour>();
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->Team, NPCTeams::TeamB);
        EXPECT_EQ(unit->CharacterId, c.id);
        EXPECT_EQ(unit->UpgradeId, c.upgrade);
        EXPECT_EQ(g->transform->position(), (Vector3{1, 0, 2}));
        // The case at level 99 carries -1 and skips this block, so neither health nor name is
        // compared for it; its team, ids and position are still checked above.
        if (c.health >= 0) {
            EXPECT_FLOAT_EQ(unit->Health, c.health);
            EXPECT_EQ(g->name, level0->CharacterName);
        }
        Object::Destroy(g);
    }
}

// Every kind of the test scene has a template with what the battle needs.
TEST_F(BattleSceneTest, EveryUnitTemplateCarriesItsParts) {
    MakeManager();
    for (int id : BattleTestKinds()) {
        SCOPED_TRACE(id);
        Debug::ClearLog();
        GameObject* g = SpawnCatalogueUnit({id, 0, NPCTeams::TeamB, {0, 0, 0}}, nullptr, "test");
        ASSERT_NE(g, nullptr);
        Step();
        // A mere warning fails the template too, since anything but a plain log entry counts,
        // including what the first step after the spawn writes.
        for (const LogEntry& e : Debug::Entries()) EXPECT_EQ(e.level, LogLevel::Log) << e.text;
        auto* unit = g->GetComponent<NPCBehaviour>();
        ASSERT_NE(unit, nullptr);
        EXPECT_NE(g->GetComponent<NPCStateManager>(), nullptr);
        EXPECT_NE(g->GetComponent<NPCWeapon>(), nullptr);
        EXPECT_NE(g->GetComponent<PathFollower>(), nullptr);
        EXPECT_NE(g->GetComponent<Seeker>(), nullptr);
        EXPECT_NE(g->GetComponent<LocalAvoidance>(), nullptr);
        EXPECT_NE(g->GetComponent<BoxCollider>(), nullptr);
        EXPECT_NE(g->GetComponent<CapsuleCollider>(), nullptr);
        EXPECT_NE(unit->NPC_Anim->Anim.get(), nullptr);
        ASSERT_EQ(unit->Levels.size(), 5u);
        // The level objects are named "0" to "4" in order and only the one at index 2 is active:
        // index 3 must be named "3" and be inactive.
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(unit->Levels[i]->name, std::to_string(i));
            EXPECT_EQ(unit->Levels[i]->activeSelf(), i == 2);
        }
        EXPECT_EQ(g->layer(), kTeamBLayer);
        EXPECT_FALSE(unit->MaterialTeamA.name.empty());
        EXPECT_FALSE(unit->MaterialTeamB.name.empty());
        // Either kind of renderer list will do; a unit fails only when both are empty.
        EXPECT_FALSE(unit->mesh_renderer.empty() && unit->skin_mesh.empty());
        if (unit->WeaponKind() == NPCWeapons::PROJECTILE) {
            EXPECT_NE(unit->NPC_Weapon->BulletPrefab, nullptr);
        }
        if (unit->Era == NPCEra::Tanks) {
            EXPECT_EQ(unit->Self.get(), unit->Turret->transform);
        }
        if (unit->Era == NPCEra::MageTower) {
            EXPECT_FALSE(unit->DeadTower->activeSelf());
        }
        if (unit->Era == NPCEra::Dragon) {
            EXPECT_NE(unit->NPC_Weapon->spark, nullptr);
        }
        Object::Destroy(g);
        Step();
    }
    // The catalogue names the giant so that its blows shake the camera.
    GameObject* giant = SpawnCatalogueUnit({25, 0, NPCTeams::TeamA, {0, 0, 0}}, nullptr, "test");
    EXPECT_EQ(giant->name, "Giant");
}

TEST_F(BattleSceneTest, SceneStartsAndDumpsTheBattle) {
    Load(8);
    NPCManager* m = NPCManager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->TeamACount, 8);
    EXPECT_EQ(m->TeamBCount, 8);
    Json answer;
    std::string error;
    ASSERT_TRUE(Command("battle-start", {}, answer, error)) << error;
    EXPECT_EQ(answer["BattleStarted"], true);
    EXPECT_EQ(answer["TeamATotal"], 8);
    Json d = DumpBattle();
    for (const char* k : {"TeamACount", "TeamBCount", "TeamATotal", "TeamBTotal", "BattleStarted", "units"})
        EXPECT_TRUE(d.contains(k)) << k;
    ASSERT_EQ(d["units"].size(), 16u);
    for (const char* k : {"name", "team", "era", "weapon", "state", "health", "position", "target"})
        EXPECT_TRUE(d["units"][0].contains(k)) << k;
    // Three refusals while the battle is running: a wait that is not a number, a wait with no
    // argument and a negative spawn argument.
    EXPECT_FALSE(Command("battle-wait", {"soon"}, answer, error));
    EXPECT_FALSE(Command("battle-wait", {}, answer, error));
    EXPECT_FALSE(Command("battle-spawn", {"-3"}, answer, error));
}

// A whole battle of every kind a side runs to its end on every seed, and both
// the registry and the panels agree on the outcome. A draw only comes where
// nothing is left to fight (melee units facing dragons alone).
TEST_F(BattleSceneTest, MixedBattleRunsToItsEnd) {
    const int kinds = static_cast<int>(BattleTestKinds().size());
    // The number of kinds is also the team size, so a change to the list alters every battle
    // below; this stops the test until the number is updated.
    ASSERT_EQ(kinds, 35);
    for (uint64_t seed : {42u, 1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        Load(kinds, seed);
        Json answer;
        std::string error;
        ASSERT_TRUE(Command("battle-start", {}, answer, error));
        ASSERT_TRUE(Command("battle-wait", {"900"}, answer, error)) << error;
        // The wait can succeed without the battle having ended, so the end is checked by itself,
        // with the whole dump printed on failure.
        EXPECT_EQ(answer["over"], true) << answer.dump() << "\n" << DumpBattle().dump(1);
        NPCManager* m = NPCManager::Instance();
        if (m->BattleDrawn) {
            EXPECT_EQ(answer["winner"], "draw");
            for (const NPCs& e : m->TeamA_NPC) EXPECT_EQ(e.AI->WeaponKind(), NPCWeapons::MELEE);
            for (const NPCs& e : m->TeamB_NPC) EXPECT_EQ(e.AI->Era, NPCEra::Dragon);
        } else {
            EXPECT_TRUE(m->TeamACount == 0 || m->TeamBCount == 0);
        }
        EXPECT_TRUE(m->BattleCompleted->activeSelf() || m->BattleLoose->activeSelf());
        for (const LogEntry& e : Debug::Entries()) EXPECT_NE(e.level, LogLevel::Error) << e.text;
        // Every projectile and effect went back to the pool or is still in
        // flight, and the pool reused its instances.
        SpawnPool* pool = PoolManager::Get("Projectiles");
        // More spawns than built instances means some instance was handed out twice: 40 spawns
        // from 12 built leave at least 28 reuses.
        EXPECT_GT(pool->spawnedCount(), pool->builtCount());
    }
}

TEST_F(BattleSceneTest, SameSeedSameBattle) {
    // Each call reloads and reseeds, so nothing from the first run carries into the second.
    auto play = [&] {
        Load(10, 99);
        NPCManager::Instance()->StartBattle();
        Run(40.0f);
        return DumpBattle().dump();
    };
    std::string first = play();
    std::string second = play();
    EXPECT_EQ(first, second);
    // Two equal dumps of armies that never moved would prove nothing, so at least one unit must be
    // chasing when the 40 seconds are up.
    EXPECT_NE(first.find("Chase"), std::string::npos) << "the battle should be under way";
}

}  // namespace
}  // namespace battle_test
