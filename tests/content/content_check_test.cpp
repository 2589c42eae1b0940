// The content check: every catalogue row has a unit template that builds
// cleanly, carries what the battle needs, has an icon, and actually fights.
// A bad template otherwise only shows up as a unit that stands still, never
// dies or cannot be picked, in the middle of somebody's level.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../support/battle_install.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/random.h"
#include "engine/core/renderer.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/services/animator.h"
#include "engine/services/pool.h"
#include "engine/services/services.h"
#include "engine/ui/ui.h"
#include "game/battle/npc_animator.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_manager.h"
#include "game/battle/npc_movement.h"
#include "game/battle/npc_state_manager.h"
#include "game/battle/npc_weapon.h"
#include "game/battle/projectile_bullet.h"
#include "game/battle/rayshoot.h"
#include "game/battle/register_battle.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"

namespace content_check {
namespace {

using namespace engine;
using namespace game;

constexpr float kFrame = 1.0f / 30.0f;
constexpr int kRegularRows = 29;
constexpr int kLevels = 5;
// The opponent of the battle check: a plain swordsman.
constexpr int kOpponentRow = 7;

void InstallAll() {
    test_support::InstallBattleModules();
}

std::string TemplatePath(int id) {
    return "Army/" + std::to_string(id) + "/" + std::to_string(id);
}
std::string IconPath(int id) {
    return "Army/" + std::to_string(id) + "/Icon/" + std::to_string(id);
}

std::vector<int> RowIds() {
    InstallAll();
    Resources::SetContentDir(ARMYBATTLE_CONTENT_DIR);
    std::vector<int> ids;
    for (int i = 0; i < static_cast<int>(GameMeta::GetMetaList().size()); ++i) ids.push_back(i);
    return ids;
}

std::string Problems(LogLevel atLeast) {
    std::string out;
    for (const LogEntry& e : Debug::Entries())
        if (e.level >= atLeast) out += "\n  " + e.text;
    return out;
}

template <class T>
size_t Count(const GameObject* g) {
    return g->GetComponents<T>().size();
}

class UnitTemplate : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        InstallAll();
        Resources::SetContentDir(ARMYBATTLE_CONTENT_DIR);
        Engine::Get().Reset();
        GameManager::ResetInstance();
        GameManager::Hooks() = {};
        Random::InitState(11);
        Debug::ClearLog();
    }
    void TearDown() override {
        Engine::Get().Reset();
        GameManager::ResetInstance();
        GameManager::Hooks() = {};
    }

    static void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) Engine::Get().Step(kFrame);
    }

    const GameMetaData& Row() const { return GameMeta::GetMetaList()[static_cast<size_t>(GetParam())]; }

    NPCManager* MakeManager() {
        CreateGameObject("Projectiles")->AddComponent<SpawnPool>()->poolName = "Projectiles";
        return CreateGameObject("BattleManager")->AddComponent<NPCManager>();
    }

    // A walkable field for the battle, with the layer that buries turrets.
    void MakeField() {
        GameObject* ground = CreateGameObject("Ground");
        ground->SetLayer(kBuryLayer);
        auto* box = ground->AddComponent<BoxCollider>();
        box->SetSize({60, 1, 60});
        box->SetCenter({0, -0.5f, 0});
        auto* surface = ground->AddComponent<NavSurface>();
        surface->size = {60, 1, 60};
        surface->center = {0, -0.5f, 0};
    }

    // Creates a unit the way placement does: team and level-0 stats are set in
    // the frame that creates it, before it initialises.
    NPCBehaviour* Spawn(int id, NPCTeams team, Vector3 pos, float yaw) {
        const Prefab* prefab = Resources::LoadPrefab(TemplatePath(id));
        if (!prefab) return nullptr;
        GameObject* g = Instantiate(prefab, pos, Quaternion::Euler(0, yaw, 0));
        if (!g) return nullptr;
        auto* unit = g->GetComponent<NPCBehaviour>();
        if (!unit) return nullptr;
        unit->Team = team;
        const CharacterAttribute& a =
            GameMeta::GetMetaList()[static_cast<size_t>(id)].CharacterAttributes.at(0);
        unit->Health = a.Health;
        unit->Damage = a.Damage;
        if (auto* m = g->GetComponent<NPCMovement>()) m->MoveSpeed = a.Speed;
        return unit;
    }
};

// ------------------------------------------------------------ the catalogue

TEST(Catalogue, FollowsTheLayoutTheGameReliesOn) {
    RowIds();
    const auto& rows = GameMeta::GetMetaList();
    ASSERT_GT(rows.size(), static_cast<size_t>(kRegularRows)) << "no catalogue, or no epic rows";
    int regular = 0;
    while (regular < static_cast<int>(rows.size()) && rows[regular].CharacterType != CharacterTypes::Epic)
        ++regular;
    // The picker tells regular from epic units by this fixed bound.
    EXPECT_EQ(regular, kRegularRows);
    int giants = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].CharacterName);
        EXPECT_FALSE(rows[i].CharacterName.empty());
        // Epic rows only after every regular row.
        EXPECT_EQ(rows[i].CharacterType == CharacterTypes::Epic, static_cast<int>(i) >= regular);
        ASSERT_EQ(rows[i].CharacterAttributes.size(), static_cast<size_t>(kLevels));
        for (int j = 0; j < kLevels; ++j)
            EXPECT_EQ(static_cast<int>(rows[i].CharacterAttributes[static_cast<size_t>(j)].UpgradeLevel), j);
        if (rows[i].CharacterName == "Giant") {
            ++giants;
            EXPECT_LT(static_cast<int>(i), kRegularRows) << "the giant is a regular unit";
        }
    }
    // Only an object named "Giant" shakes the camera with its blows.
    EXPECT_EQ(giants, 1);
}

// ------------------------------------------------------------ one template

TEST_P(UnitTemplate, IconResolves) {
    const Sprite* icon = Resources::LoadSprite(IconPath(GetParam()));
    ASSERT_NE(icon, nullptr) << IconPath(GetParam());
    EXPECT_GT(icon->width, 0);
    EXPECT_GT(icon->height, 0);
}

TEST_P(UnitTemplate, BuildsCleanlyWithWhatTheBattleNeeds) {
    const int id = GetParam();
    MakeManager();
    Debug::ClearLog();
    const Prefab* prefab = Resources::LoadPrefab(TemplatePath(id));
    ASSERT_NE(prefab, nullptr) << TemplatePath(id);
    NPCBehaviour* unit = Spawn(id, NPCTeams::TeamB, {0, 0, 0}, 0);
    ASSERT_NE(unit, nullptr) << "no NPCBehaviour on " << TemplatePath(id);
    GameObject* g = unit->gameObject;
    Step();  // initialisation
    EXPECT_EQ(Problems(LogLevel::Warning), "");

    // Pre-placed units keep the template's name; the catalogue's is the one
    // the player sees and the one the giant's camera shake looks for.
    EXPECT_EQ(g->name, Row().CharacterName);
    EXPECT_EQ(unit->CharacterId, id) << "LevelInstantiate reads the catalogue by this id";

    // One of each part on the unit itself: the siblings are fetched with
    // GetComponent, so a second one would be silently ignored.
    EXPECT_EQ(Count<NPCBehaviour>(g), 1u);
    EXPECT_EQ(Count<NPCStateManager>(g), 1u);
    EXPECT_EQ(Count<NPCWeapon>(g), 1u);
    EXPECT_EQ(Count<NPCMovement>(g), 1u);
    EXPECT_EQ(Count<NPCAnimator>(g), 1u);
    EXPECT_EQ(Count<AudioSource>(g), 1u);
    EXPECT_EQ(Count<PathFollower>(g), 1u);
    EXPECT_EQ(Count<Seeker>(g), 1u);
    EXPECT_EQ(Count<LocalAvoidance>(g), 1u);
    EXPECT_EQ(Count<BoxCollider>(g), 1u);
    EXPECT_EQ(Count<CapsuleCollider>(g), 1u);
    EXPECT_FALSE(unit->mesh_renderer.empty() && unit->skin_mesh.empty()) << "nothing to draw";

    // The box is what a tap picks during placement; the capsule is the body
    // that projectiles hit.
    if (auto* box = g->GetComponent<BoxCollider>()) {
        EXPECT_GT(box->size().x * box->size().y * box->size().z, 0.0f);
        EXPECT_TRUE(box->enabled());
    }
    if (auto* cap = g->GetComponent<CapsuleCollider>()) {
        EXPECT_GT(cap->radius(), 0.0f);
        EXPECT_GT(cap->height(), 0.0f);
    }

    // Only the third variant shows; variant i is named i.
    if (!unit->Levels.empty()) {
        ASSERT_EQ(unit->Levels.size(), static_cast<size_t>(kLevels));
        for (size_t i = 0; i < unit->Levels.size(); ++i) {
            GameObject* v = unit->Levels[i].get();
            ASSERT_NE(v, nullptr) << "variant " << i;
            EXPECT_EQ(v->name, std::to_string(i));
            EXPECT_EQ(v->activeSelf(), i == 2) << "variant " << i;
        }
    }

    EXPECT_GT(unit->AttackRange, 0.0f);
    EXPECT_GT(unit->MinAttackDelay, 0.0f);
    EXPECT_LE(unit->MinAttackDelay, unit->MaxAttackDelay);
    EXPECT_FALSE(unit->MaterialTeamA.name.empty());
    EXPECT_FALSE(unit->MaterialTeamB.name.empty());
    EXPECT_NE(unit->MaterialTeamA, unit->MaterialTeamB) << "the two sides must look different";
    EXPECT_EQ(g->layer(), kTeamBLayer);
    if (unit->EffectPoint.get()) {
        EXPECT_NE(unit->BloodEffect, nullptr);
    }

    // Every state the unit asks for exists on its animator.
    NPCAnimator* anim = g->GetComponent<NPCAnimator>();
    ASSERT_NE(anim, nullptr);
    Animator* a = anim->Anim.get();
    ASSERT_NE(a, nullptr) << "no Animator on or below the unit";
    for (const std::string& s :
         {anim->IdleState, anim->ChaseState, anim->AttackState, anim->DamageState, anim->DeathState})
        EXPECT_TRUE(a->HasState(s)) << "animation state '" << s << "'";

    switch (unit->Era) {
        case NPCEra::Tanks:
            ASSERT_NE(unit->Turret.get(), nullptr);
            EXPECT_EQ(unit->Self.get(), unit->Turret->transform);
            break;
        case NPCEra::MageTower:
            ASSERT_NE(unit->DeadTower.get(), nullptr);
            EXPECT_FALSE(unit->DeadTower->activeSelf()) << "the ruin shows only at death";
            break;
        case NPCEra::Dragon:
            EXPECT_NE(unit->ExplosionParticle, nullptr);
            // The box is the flyer's body when it falls.
            if (auto* box = g->GetComponent<BoxCollider>()) {
                EXPECT_FALSE(box->isTrigger());
            }
            break;
        default:
            break;
    }

    NPCWeapon* w = g->GetComponent<NPCWeapon>();
    ASSERT_NE(w, nullptr);
    if (w->spark) {
        EXPECT_NE(w->sparkOrigin.get(), nullptr) << "a flash with nowhere to show";
    }
    if (w->Weapon != NPCWeapons::PROJECTILE) return;
    ASSERT_NE(w->BulletPrefab, nullptr);
    EXPECT_NE(w->ProjectileOrigin.get(), nullptr);
    // Every projectile carries a ProjectileBullet; one that flies needs a body
    // to push and a collider to hit with; a ray needs its line.
    GameObject* shot = Instantiate(w->BulletPrefab);
    ASSERT_NE(shot, nullptr);
    auto* bullet = shot->GetComponent<ProjectileBullet>();
    ASSERT_NE(bullet, nullptr);
    if (shot->GetComponent<rayshoot>()) {
        EXPECT_NE(shot->GetComponent<LineRenderer>(), nullptr);
    } else {
        EXPECT_NE(shot->GetComponent<Rigidbody>(), nullptr);
        EXPECT_NE(shot->GetComponent<Collider>(), nullptr);
    }
    if (bullet->isExplosive) {
        EXPECT_NE(bullet->ExplosionEffect, nullptr);
        EXPECT_GT(bullet->ExplosionRadius, 0.0f);
    }
    EXPECT_EQ(Problems(LogLevel::Warning), "");
}

// The template's unit, against a swordsman that barely scratches it, must
// find it, reach it and kill it: the battle ends with the swordsman's team
// empty. Only flyers are out of a melee unit's reach, so every other unit
// must also have been the swordsman's target (it is registered and seen).
TEST_P(UnitTemplate, FightsAndWinsAgainstAPlainMeleeUnit) {
    const int id = GetParam();
    MakeField();
    NPCManager* manager = MakeManager();
    NPCBehaviour* unit = Spawn(id, NPCTeams::TeamA, {0, 0, -6}, 0);
    NPCBehaviour* foe = Spawn(kOpponentRow, NPCTeams::TeamB, {0, 0, 6}, 180);
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(foe, nullptr);
    foe->Health = 100;
    foe->Damage = 1;
    Step();
    ASSERT_TRUE(Navigation::Build());
    const bool flyer = unit->Era == NPCEra::Dragon;
    const bool suicide = unit->Era == NPCEra::Kamikaze;
    Ref<NPCBehaviour> unitRef = unit, foeRef = foe;

    manager->StartBattle();
    bool targeted = false;
    for (int frame = 0; frame < static_cast<int>(120.0f / kFrame) && manager->TeamBCount > 0; ++frame) {
        Step();
        NPCBehaviour* f = foeRef.get();
        NPCBehaviour* u = unitRef.get();
        if (f && u && f->TargetAI_B.get() == u) targeted = true;
    }
    Step(static_cast<int>(1.0f / kFrame));  // deaths of the last tick settle
    std::string last;
    if (NPCBehaviour* u = unitRef.get())
        last = "; the unit ended in state " + std::to_string(static_cast<int>(u->CurrentState())) +
               " at squared distance " + std::to_string(u->distanceToTarget) + ", facing " +
               std::to_string(u->angleToTarget) + " (it fires above 0.9)";
    EXPECT_EQ(manager->TeamBCount, 0) << "the swordsman survived 120 s" << last;
    EXPECT_EQ(manager->TeamACount, suicide ? 0 : 1);
    EXPECT_GE(manager->EndsReported, 1);
    if (!flyer) {
        EXPECT_TRUE(targeted) << "the swordsman never chose the unit as its target";
    }
    EXPECT_EQ(Problems(LogLevel::Error), "");
}

INSTANTIATE_TEST_SUITE_P(Rows, UnitTemplate, ::testing::ValuesIn(RowIds()),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Row" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace content_check
