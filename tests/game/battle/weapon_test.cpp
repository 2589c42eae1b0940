/*
 * Checks how unit weapons, pooled projectiles and the turret weapon do their damage, by calling
 * FireWeapon, the collision callbacks or the explosion directly and then reading health, sound
 * counts, camera shakes and the pool. The fixture makes the manager and fetches the projectile
 * pool before a test adds units, and a test steps the engine after adding them, before it aims or
 * shoots. Time then runs in short stretches on both sides of an expected delay. Pooled objects are
 * handed out again, so some checks are about state that must not survive from one shot to the
 * next.
 */
#include "battle_fixture.h"
#include "engine/core/resources.h"
#include "engine/services/pool.h"
#include "game/battle/projectile_bullet.h"
#include "game/battle/projectile_weapon.h"
#include "game/battle/rayshoot.h"

namespace battle_test {
namespace {

class WeaponTest : public BattleFixture {
protected:
    NPCManager* manager = nullptr;
    SpawnPool* pool = nullptr;
    int shakes = 0;
    void SetUp() override {
        BattleFixture::SetUp();
        manager = MakeManager();
        pool = PoolManager::Get("Projectiles");
        CameraHooks().CameraShake = [this] { ++shakes; };
    }
    NPCBehaviour* Unit(NPCTeams team, Vector3 pos, NPCEra era = NPCEra::Other,
                       NPCWeapons w = NPCWeapons::MELEE, const std::string& name = "Unit") {
        UnitSetup s;
        s.team = team;
        s.pos = pos;
        s.era = era;
        s.weapon = w;
        // One blow of 25 leaves 975 and one Shot of 30 leaves 970, so the remaining health tells
        // which damage value was applied.
        s.health = 1000;
        s.damage = 25;
        s.name = name;
        return MakeUnit(s);
    }
    // Sets the target in both of its forms but leaves distanceToTarget as it was, so a test that
    // depends on the distance refreshes or sets it itself.
    static void Aim(NPCBehaviour* from, NPCBehaviour* to) {
        from->TargetAI_T = to->transform();
        from->TargetAI_B = to;
    }
    // A projectile out of the pool as the unit's weapon would set it up.
    ProjectileBullet* Shot(const std::string& prefab, Vector3 at, NPCTeams target = NPCTeams::TeamB) {
        Transform* t = pool->Spawn(Resources::LoadPrefab(prefab), at, Quaternion::identity());
        auto* b = t->gameObject->GetComponent<ProjectileBullet>();
        b->BulletDamage = 30;
        b->CollisionMask = ToString(target);
        // LayerIndex is a plain layer number here; a bit mask in its place needs LayerIndexIsMask
        // set as well, as the explosion test does.
        b->LayerIndex = LayerOf(target);
        return b;
    }
};

TEST_F(WeaponTest, MeleeBlowLandsAtOnceWithItsSound) {
    NPCBehaviour* a = Unit(NPCTeams::TeamA, {0, 0, 0});
    NPCBehaviour* b = Unit(NPCTeams::TeamB, {0, 0, 2});
    a->GetComponent<NPCWeapon>()->AttackSound = AudioClips::Get("sword_hit");
    Step();
    Aim(a, b);
    a->NPC_Weapon->FireWeapon();
    EXPECT_FLOAT_EQ(b->Health, 975);
    EXPECT_EQ(Audio::CountPlays("sword_hit"), 1);
    EXPECT_EQ(shakes, 0);
    Run(1.0f);
    EXPECT_EQ(shakes, 0);
}

TEST_F(WeaponTest, GiantShakesTheCameraHalfASecondAfterEachBlow) {
    // Apart from the attack sound, only the name differs from the attacker in the melee test
    // above, and the shake follows from it.
    NPCBehaviour* giant = Unit(NPCTeams::TeamA, {0, 0, 0}, NPCEra::Other, NPCWeapons::MELEE, "Giant");
    NPCBehaviour* b = Unit(NPCTeams::TeamB, {0, 0, 2});
    Step();
    Aim(giant, b);
    // Each blow is checked at 0.45 s and 0.55 s, so the count goes 0, 1 for the first blow and 1,
    // 2 for the second.
    for (int blow = 1; blow <= 2; ++blow) {
        giant->NPC_Weapon->FireWeapon();
        Run(0.45f);
        EXPECT_EQ(shakes, blow - 1);
        Run(0.1f);
        EXPECT_EQ(shakes, blow);
    }
}

TEST_F(WeaponTest, HitScanDamagesAtFiringDrawsItsLineAndReturns) {
    NPCBehaviour* a = Unit(NPCTeams::TeamA, {0, 0, 0}, NPCEra::Other, NPCWeapons::PROJECTILE);
    NPCBehaviour* b = Unit(NPCTeams::TeamB, {0, 0, 15});
    GameObject* origin = CreateGameObject("ProjectileOrigin", a->transform());
    // The unit stands unturned at the world origin, so this local offset is also the world
    // position expected as the start of the line.
    origin->transform->SetLocalPosition({0, 1.3f, 0.8f});
    auto* w = a->GetComponent<NPCWeapon>();
    w->BulletPrefab = Resources::LoadPrefab("Army/Projectiles/BulletRay");
    w->ProjectileOrigin = origin->transform;
    ASSERT_NE(w->BulletPrefab, nullptr);
    Step();
    Aim(a, b);
    a->DistanceToTarget();
    w->FireWeapon();
    EXPECT_FLOAT_EQ(b->Health, 975);  // the unit's Damage, at once
    ASSERT_EQ(pool->activeCount(), 1);
    Transform* shot = nullptr;
    // FireWeapon hands back no shot, so it is looked up among the engine's objects by prefab name;
    // inactive ones are passed over.
    for (GameObject* g : Engine::Get().Objects())
        if (g && g->name == "BulletRay" && g->activeSelf()) shot = g->transform;
    ASSERT_NE(shot, nullptr);
    auto* line = shot->gameObject->GetComponent<LineRenderer>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetPosition(0), Vector3(0, 1.3f, 0.8f));
    EXPECT_EQ(line->GetPosition(1), b->transform()->position());
    Run(0.45f);
    EXPECT_TRUE(pool->IsSpawned(shot));
    Run(0.1f);
    EXPECT_FALSE(pool->IsSpawned(shot));
    // Reused, and its sound plays on every reuse.
    w->FireWeapon();
    EXPECT_EQ(pool->builtCount(), 1);
    EXPECT_EQ(Audio::CountPlays("rifle_shot"), 2);
}

TEST_F(WeaponTest, ProjectileReturnsAtOnceFromADragonElseAfterDestroyTime) {
    // returnedBy 0 means the arrow is back before OnTriggerEnter returns, with no frame run; 2.0
    // is bracketed by looks at 1.9 s and 2.1 s.
    struct Case {
        NPCEra era;
        int shakes;
        float returnedBy;
    };
    for (Case c : {Case{NPCEra::Dragon, 1, 0.0f}, Case{NPCEra::Other, 0, 2.0f}}) {
        SCOPED_TRACE(static_cast<int>(c.era));
        shakes = 0;
        NPCBehaviour* target = Unit(NPCTeams::TeamB, {0, 0, 5}, c.era);
        Step();
        ProjectileBullet* arrow = Shot("Army/Projectiles/Arrow", {0, 1, 4});
        Transform* t = arrow->transform();
        float before = target->Health;
        arrow->OnTriggerEnter(target->GetComponent<CapsuleCollider>());
        EXPECT_FLOAT_EQ(target->Health, before - 30);
        EXPECT_EQ(shakes, c.shakes);
        if (c.returnedBy == 0) {
            EXPECT_FALSE(pool->IsSpawned(t));
        } else {
            Run(c.returnedBy - 0.1f);
            EXPECT_TRUE(pool->IsSpawned(t));
            Run(0.2f);
            EXPECT_FALSE(pool->IsSpawned(t));
        }
        Object::Destroy(target->gameObject);
        Step();
    }
}

TEST_F(WeaponTest, ProjectileIgnoresItsOwnSideAndLogsANonUnit) {
    NPCBehaviour* friendUnit = Unit(NPCTeams::TeamA, {0, 0, 5});
    GameObject* crate = CreateGameObject("Crate");
    // On team B's layer the crate passes for a target of the arrow, so the hit gets as far as
    // finding no unit on it.
    crate->SetLayer(kTeamBLayer);
    auto* crateBox = crate->AddComponent<BoxCollider>();
    Step();
    ProjectileBullet* arrow = Shot("Army/Projectiles/Arrow", {0, 1, 4});
    arrow->OnTriggerEnter(friendUnit->GetComponent<CapsuleCollider>());
    EXPECT_FLOAT_EQ(friendUnit->Health, 1000);
    EXPECT_TRUE(pool->IsSpawned(arrow->transform()));
    arrow->OnTriggerEnter(crateBox);
    EXPECT_TRUE(Debug::Contains("which is not a unit"));
    Run(2.1f);
    EXPECT_FALSE(pool->IsSpawned(arrow->transform()));
}

// The explosion query uses the mask of the target layer, so it hurts the
// target team within the radius, and nobody else.
TEST_F(WeaponTest, ExplosionHurtsTheTargetTeamWithinItsRadius) {
    NPCBehaviour* nearEnemy = Unit(NPCTeams::TeamB, {1, 0, 0});
    // The rock goes off at x 0: the blast reaches the units one metre to either side but not this
    // one nine metres away.
    NPCBehaviour* farEnemy = Unit(NPCTeams::TeamB, {9, 0, 0});
    NPCBehaviour* nearFriend = Unit(NPCTeams::TeamA, {-1, 0, 0});
    // The blast looks units up by a query instead of being handed a collider, so they must be in
    // the physics world first.
    Step(2);
    ProjectileBullet* rock = Shot("Army/Projectiles/Rock", {0, 1, 0});
    ASSERT_TRUE(rock->isExplosive);
    rock->ActivateExplosion();
    EXPECT_FLOAT_EQ(nearEnemy->Health, 970);
    EXPECT_FLOAT_EQ(farEnemy->Health, 1000);
    EXPECT_FLOAT_EQ(nearFriend->Health, 1000);
    // A mask from the turret weapon stays a mask.
    rock->LayerIndex = LayerMask::Of(kTeamALayer) | LayerMask::Of(kTeamBLayer);
    rock->LayerIndexIsMask = true;
    // A second direct call hurts again, 970 to 940, so the once-only guard is in the collision
    // callbacks and not in ActivateExplosion. The friend is hit this time because the mask holds
    // both teams' layers.
    rock->ActivateExplosion();
    EXPECT_FLOAT_EQ(nearEnemy->Health, 940);
    EXPECT_FLOAT_EQ(nearFriend->Health, 970);
}

TEST_F(WeaponTest, ExplosiveProjectileExplodesOnce) {
    NPCBehaviour* enemy = Unit(NPCTeams::TeamB, {1, 0, 0});
    GameObject* burst = CreateGameObject("BurstZone");
    burst->SetLayer(kBurstLayer);
    auto* zone = burst->AddComponent<BoxCollider>();
    zone->SetTrigger(true);
    GameObject* ground = CreateGameObject("Ground");
    ground->SetLayer(kBuryLayer);
    Step(2);
    Collision hitGround;
    hitGround.gameObject = ground;
    hitGround.contacts.push_back({Vector3(0, 0, 0), Vector3::up()});

    // A layer-6 trigger first: it takes the explosion; the impact only books the return.
    ProjectileBullet* rock = Shot("Army/Projectiles/Rock", {0, 1, 0});
    rock->OnTriggerEnter(zone);
    EXPECT_TRUE(rock->Exploded);
    EXPECT_FLOAT_EQ(enemy->Health, 970);
    // With Exploded set, this and the impact below must leave health at 970.
    rock->OnTriggerEnter(zone);
    rock->OnCollisionEnter(hitGround);
    EXPECT_FLOAT_EQ(enemy->Health, 970);
    EXPECT_EQ(pool->activeCount(), 1);  // no explosion effect
    EXPECT_EQ(Audio::CountPlays("explosion"), 0);
    Run(2.1f);
    EXPECT_EQ(pool->activeCount(), 0);
    EXPECT_FALSE(rock->Exploded);  // reset on its return

    // An impact without the trigger explodes there, with effect and sound.
    rock = Shot("Army/Projectiles/Rock", {0, 1, 0});
    EXPECT_EQ(pool->builtCount(), 1);  // the same rock again
    rock->OnCollisionEnter(hitGround);
    EXPECT_FLOAT_EQ(enemy->Health, 940);
    EXPECT_EQ(Audio::CountPlays("explosion"), 1);
    // One whoosh for each of the two times the rock left the pool.
    EXPECT_EQ(Audio::CountPlays("catapult_whoosh"), 2);
    EXPECT_EQ(pool->activeCount(), 2);
    // The blast must build its mask without writing it back, or the layer number would be a mask
    // at the next use.
    EXPECT_EQ(rock->LayerIndex, kTeamBLayer);
    Run(0.6f);
    EXPECT_EQ(pool->activeCount(), 1);  // the effect returned after 0.5 s
    Run(1.5f);
    EXPECT_EQ(pool->activeCount(), 0);
}

TEST_F(WeaponTest, TurretWeaponSetsItsLayers) {
    GameObject* g = CreateGameObject("Turret");
    auto* w = g->AddComponent<ProjectileWeapon>();
    w->WeaponDamage = 12;
    struct Case {
        std::string prefab, mask;
        int layer;
        bool isMask;
    };
    for (const Case& c : {Case{"Army/Projectiles/Arrow", "TeamA", kBuryLayer, false},
                          Case{"Army/Projectiles/Arrow", "TeamB", kTurretTargetBLayer, false},
                          Case{"Army/Projectiles/Rock", "TeamB", 0x300, true}}) {
        w->bulletPrefab = Resources::LoadPrefab(c.prefab);
        w->CollisionMask = c.mask;
        // Set alike for all three cases: the explosive rock takes these bits (8 and 9) as its
        // mask, while the arrows get a single layer chosen by the team name.
        w->LayerIndex = 0x300;
        w->FireWeapon();
        ProjectileBullet* b = w->TempBullet.get();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->BulletDamage, 12);
        EXPECT_EQ(b->LayerIndex, c.layer);
        EXPECT_EQ(b->LayerIndexIsMask, c.isMask);
    }
}

TEST_F(WeaponTest, WeaponWithoutProjectileTemplateLogsOnce) {
    NPCBehaviour* a = Unit(NPCTeams::TeamA, {0, 0, 0}, NPCEra::Other, NPCWeapons::PROJECTILE);
    NPCBehaviour* b = Unit(NPCTeams::TeamB, {0, 0, 5});
    Step();
    Aim(a, b);
    for (int i = 0; i < 3; ++i) a->NPC_Weapon->FireWeapon();
    EXPECT_EQ(Debug::Count("no projectile template"), 1);
    EXPECT_FLOAT_EQ(b->Health, 1000);
}

TEST_F(WeaponTest, AimCorrectionLiftGrowsWithSquaredDistance) {
    NPCBehaviour* a = Unit(NPCTeams::TeamA, {0, 0, 0}, NPCEra::Other, NPCWeapons::PROJECTILE);
    NPCBehaviour* b = Unit(NPCTeams::TeamB, {0, 0, 10});
    GameObject* origin = CreateGameObject("ProjectileOrigin", a->transform());
    auto* w = a->GetComponent<NPCWeapon>();
    w->ProjectileOrigin = origin->transform;
    w->OriginOffset = 2;
    Step();
    Aim(a, b);
    Time::deltaTime() = kFrame;  // factor 250 x dt: the turn completes
    struct Case {
        float sqrDistance, lift;
    };
    // The lift is OriginOffset x squared distance / 15: 2 x 15 / 15 = 2 and 2 x 30 / 15 = 4. The
    // target is 10 ahead, so the slopes to expect are 0.2, 0.4 and 0.
    for (Case c : {Case{15, 2}, Case{30, 4}, Case{0, 0}}) {
        a->distanceToTarget = c.sqrDistance;
        w->TargetOffset();
        Vector3 f = origin->transform->forward();
        EXPECT_NEAR(f.y / f.z, c.lift / 10.0f, 1e-4f) << c.sqrDistance;
    }
}

}  // namespace
}  // namespace battle_test
