/*
 * Carries out a unit's attack, either as a melee blow or as a shot taken from the shared
 * projectile pool. Melee blows and rays damage the unit's current target directly, while a bullet
 * is loaded with damage and a target layer and does its harm on contact. After each projectile
 * attack the origin is turned towards the target, and the next shot takes its direction from that.
 * Init must run first, since it supplies the owning unit and the opposing team's layer.
 */
#include "game/battle/npc_weapon.h"

#include <algorithm>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/services/pool.h"
#include "game/battle/battle_hooks.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/projectile_bullet.h"
#include "game/battle/rayshoot.h"

namespace game {

engine::Vector3 BodyCentre(engine::Transform* target) {
    // Projectiles hurt a unit by entering the trigger body on its object. A
    // flyer's body floats above its root, so a shot aimed at the root passes
    // underneath: aim at such a body's centre. A body that stands on its root
    // keeps the aim at the root, which the lift of the aim correction suits.
    const engine::Vector3 root = target->position();
    for (engine::Collider* c : target->gameObject->GetComponents<engine::Collider>())
        if (c->isTrigger() && c->isActiveAndEnabled()) {
            const engine::Bounds b = c->bounds();
            // The first active trigger decides. With the root at height 0, a body whose bottom is
            // at 2 is aimed at by its centre, while one at 0.03 still counts as standing on the
            // root.
            return b.min().y > root.y + 0.05f ? b.center : root;
        }
    return root;
}

// Only the string "PROJECTILE" or the integer 1 selects a projectile weapon; other strings and
// integers mean melee, and a missing key keeps the current kind.
void NPCWeapon::FromJson(const engine::Json& j, const engine::PrefabContext& ctx) {
    auto it = j.find("Weapon");
    if (it != j.end()) {
        if (it->is_string())
            Weapon = it->get<std::string>() == "PROJECTILE" ? NPCWeapons::PROJECTILE : NPCWeapons::MELEE;
        else if (it->is_number_integer())
            Weapon = it->get<int>() == 1 ? NPCWeapons::PROJECTILE : NPCWeapons::MELEE;
    }
    AttackSound = LoadClipField(j, "AttackSound");
    spark = LoadTemplateField(j, "spark");
    BulletPrefab = LoadTemplateField(j, "BulletPrefab");
    if (engine::GameObject* g = ctx.ResolveMember(j, "sparkOrigin")) sparkOrigin = g->transform;
    if (engine::GameObject* g = ctx.ResolveMember(j, "sparkOrigin1")) sparkOrigin1 = g->transform;
    if (engine::GameObject* g = ctx.ResolveMember(j, "ProjectileOrigin")) ProjectileOrigin = g->transform;
    engine::Read(j, "Force", Force);
    engine::Read(j, "OriginOffset", OriginOffset);
}

void NPCWeapon::Init(NPCBehaviour* Behaviour) {
    NPC_Main = Behaviour;
    Audio = GetComponent<engine::AudioSource>();
    if (!Behaviour) return;
    TargetMask = Behaviour->Team == NPCTeams::TeamA ? "TeamB" : "TeamA";
    // A copy taken once for bullets; melee blows and rays read the unit's Damage at the moment
    // they land.
    if (Weapon == NPCWeapons::PROJECTILE) DamageAmount = Behaviour->Damage;
}

void NPCWeapon::FireWeapon() {
    if (Weapon == NPCWeapons::MELEE) {
        FireMeleeWeapon();
    } else if (Weapon == NPCWeapons::PROJECTILE) {
        // The shot leaves along the rotation the origin already has, so the correction that
        // follows serves the next shot.
        FireProjectileWeapon();
        TargetOffset();
    }
    if (AttackSound)
        if (engine::AudioSource* a = Audio.get()) a->PlayOneShot(AttackSound);
}

void NPCWeapon::FireMeleeWeapon() {
    NPCBehaviour* unit = NPC_Main.get();
    if (!unit) return;
    if (spark && unit->Era == NPCEra::Dragon)
        if (engine::Transform* origin = sparkOrigin.get())
            if (engine::SpawnPool* pool = ProjectilePool()) {
                // The fire breath follows the head.
                engine::Transform* breath =
                    pool->Spawn(spark, origin->position(), origin->rotation(), origin);
                if (breath) pool->Despawn(breath, 3.0f);
            }
    // The damage below lands at once; only the shake waits half a second.
    if (gameObject->name == "Giant")
        Invoke(
            "ShakeCamera", [this] { ShakeCamera(); }, 0.5f);
    // The reference is weak: if the target is already gone, the blow hurts nobody.
    if (NPCBehaviour* target = unit->TargetAI_B.get()) target->ReceiveDamage(unit->Damage);
}

void NPCWeapon::FireProjectileWeapon() {
    NPCBehaviour* unit = NPC_Main.get();
    engine::SpawnPool* pool = ProjectilePool();
    if (!unit || !pool) return;
    if (spark)
        for (engine::Transform* origin : {sparkOrigin.get(), sparkOrigin1.get()})
            if (origin)
                if (engine::Transform* flash = pool->Spawn(spark, origin->position(), origin->rotation()))
                    pool->Despawn(flash, 0.05f);
    if (!BulletPrefab) {
        if (!missingLogged_)
            engine::Debug::LogWarning("Unit '" + gameObject->name +
                                      "' fires a projectile weapon with no projectile template");
        missingLogged_ = true;
        return;
    }
    engine::Transform* origin = ProjectileOrigin.get();
    // Without an origin of its own the weapon fires from the unit's transform, and TargetOffset
    // then leaves the aim alone.
    if (!origin) origin = transform();
    engine::Transform* shot = pool->Spawn(BulletPrefab, origin->position(), origin->rotation());
    if (!shot) return;

    if (auto* ray = shot->gameObject->GetComponent<rayshoot>()) {
        // A hit-scan shot lands the moment it is fired, whatever lies between.
        if (engine::Transform* t = unit->TargetAI_T.get()) ray->AimPoint = t->position();
        engine::GameObject* turret = unit->Turret.get();
        // The ray is drawn from the turret when the unit has one, otherwise from the shot's
        // origin.
        ray->StartPoint = turret ? turret->transform->position() : origin->position();
        ray->DrawRay();
        if (NPCBehaviour* target = unit->TargetAI_B.get()) target->ReceiveDamage(unit->Damage);
        pool->Despawn(shot, 0.5f);
    }

    ProjectileBullet* bullet = shot->gameObject->GetComponent<ProjectileBullet>();
    TempBullet = bullet;
    if (!bullet) {
        if (!missingLogged_)
            engine::Debug::LogWarning("Projectile '" + shot->gameObject->name +
                                      "' carries no ProjectileBullet");
        missingLogged_ = true;
        return;
    }
    // Pooled bullets keep the values of their last use, so every field is set anew for each shot.
    // LayerIndexIsMask must be false here because LayerIndex holds a plain layer number, which
    // ExplosionMask turns into a mask.
    bullet->BulletDamage = DamageAmount;
    bullet->CollisionMask = TargetMask;
    bullet->LayerIndex = TargetMask == "TeamA" ? kTeamALayer : kTeamBLayer;
    bullet->LayerIndexIsMask = false;
    // The bullet zeroed its velocities when it went back to the pool, so this push starts from
    // rest and alone sets the flight.
    if (engine::Rigidbody* rb = bullet->RB.get())
        rb->AddForce(shot->forward() * Force, engine::ForceMode::Force);
    TempBullet = nullptr;
}

void NPCWeapon::TargetOffset() {
    NPCBehaviour* unit = NPC_Main.get();
    engine::Transform* origin = ProjectileOrigin.get();
    engine::Transform* target = unit ? unit->TargetAI_T.get() : nullptr;
    if (!origin || !target) return;
    engine::Vector3 v = BodyCentre(target) - origin->position();
    // The lift grows with the squared distance, so far shots arc higher.
    engine::Vector3 lift(0, OriginOffset * (unit->distanceToTarget / 15.0f), 0);
    // With OriginOffset 1.5 and distanceToTarget 150 the lift is 1.5 * (150 / 15) = 15 units added
    // to the height of the aim.
    rotation = engine::Quaternion::LookRotation(v + lift);
    // The turn is complete once a frame lasts 4 ms or longer (0.004 * 250 = 1); a 2 ms frame
    // covers half of it, and a frame of zero scaled time none.
    float t = std::min(engine::Time::deltaTime() * 250.0f, 1.0f);
    origin->SetRotation(engine::Quaternion::Slerp(origin->rotation(), rotation, t));
}

void NPCWeapon::ShakeCamera() {
    RequestCameraShake();
}

}  // namespace game
