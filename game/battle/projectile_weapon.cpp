/*
 * Fires pooled projectiles for a weapon whose damage, force and target come from its own template
 * fields, not from a unit. WeaponAttack books a delayed FireWeapon, which spawns the projectile,
 * writes its damage and target layer, then pushes it forward. With no pool or no projectile
 * template, nothing is fired.
 */
#include "game/battle/projectile_weapon.h"

#include "engine/physics/physics.h"
#include "engine/services/pool.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_enums.h"
#include "game/battle/projectile_bullet.h"

namespace game {

void ProjectileWeapon::FromJson(const engine::Json& j, const engine::PrefabContext& ctx) {
    engine::Read(j, "WeaponDamage", WeaponDamage);
    engine::Read(j, "BulletForce", BulletForce);
    engine::Read(j, "CollisionMask", CollisionMask);
    engine::Read(j, "LayerIndex", LayerIndex);
    if (engine::GameObject* g = ctx.ResolveMember(j, "WeaponOrigin")) WeaponOrigin = g->transform;
    bulletPrefab = LoadTemplateField(j, "bulletPrefab");
}

void ProjectileWeapon::FireWeapon() {
    engine::SpawnPool* pool = ProjectilePool();
    if (!pool || !bulletPrefab) return;
    engine::Transform* origin = WeaponOrigin.get();
    if (!origin) origin = transform();
    engine::Transform* shot = pool->Spawn(bulletPrefab, origin->position(), origin->rotation());
    if (!shot) return;
    ProjectileBullet* bullet = shot->gameObject->GetComponent<ProjectileBullet>();
    TempBullet = bullet;
    if (!bullet) return;
    bullet->BulletDamage = WeaponDamage;
    bullet->CollisionMask = CollisionMask;
    // An explosive projectile gets LayerIndex as a ready mask, and the flag makes its
    // ExplosionMask use the value unchanged. The other kinds compare a single layer number on
    // contact, so they get one chosen by CollisionMask.
    if (bullet->isExplosive) {
        bullet->LayerIndex = LayerIndex;
        bullet->LayerIndexIsMask = true;
    } else if (CollisionMask == "TeamA") {
        bullet->LayerIndex = kBuryLayer;
        bullet->LayerIndexIsMask = false;
    } else if (CollisionMask == "TeamB") {
        bullet->LayerIndex = kTurretTargetBLayer;
        bullet->LayerIndexIsMask = false;
    }
    if (engine::Rigidbody* rb = bullet->RB.get())
        rb->AddForce(shot->forward() * BulletForce, engine::ForceMode::Force);
}

// Returns at once. The origin's position and rotation are read when the delay has passed, so the
// shot follows a weapon that turned meanwhile.
void ProjectileWeapon::WeaponAttack(float attackDelay) {
    Invoke(
        "FireWeapon", [this] { FireWeapon(); }, attackDelay);
}

}  // namespace game
