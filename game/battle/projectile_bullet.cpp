#include "game/battle/projectile_bullet.h"

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/physics/ragdoll.h"
#include "engine/services/pool.h"
#include "game/battle/battle_hooks.h"
#include "game/battle/npc_behaviour.h"

namespace game {

engine::SpawnPool* ProjectilePool() {
    return engine::PoolManager::Get("Projectiles");
}

void ProjectileBullet::FromJson(const engine::Json& j, const engine::PrefabContext& /*ctx*/) {
    engine::Read(j, "BulletDamage", BulletDamage);
    engine::Read(j, "DestroyTime", DestroyTime);
    FireSound = LoadClipField(j, "FireSound");
    // "type" names the component itself in a template, so the kind is "bulletType".
    auto it = j.find("bulletType");
    if (it != j.end()) {
        if (it->is_string())
            type = it->get<std::string>() == "Caster" ? BulletType::Caster : BulletType::Arrow_Rock;
        else if (it->is_number_integer())
            type = it->get<int>() == 1 ? BulletType::Caster : BulletType::Arrow_Rock;
    }
    engine::Read(j, "isExplosive", isExplosive);
    ExplosionEffect = LoadTemplateField(j, "ExplosionEffect");
    engine::Read(j, "ExplosionRadius", ExplosionRadius);
    ExplosionSound = LoadClipField(j, "ExplosionSound");
}

void ProjectileBullet::Awake() {
    Self = transform();
    RB = GetComponent<engine::Rigidbody>();
    Audio = GetComponent<engine::AudioSource>();
}

void ProjectileBullet::Start() {
    // Once per projectile object, not per reuse: a caster shot that misses
    // everything still comes back on its first flight.
    if (type == BulletType::Caster) DespawnObject(DestroyTime + 3);
}

void ProjectileBullet::PlayClip(engine::AudioClip* clip) {
    if (!clip) return;
    if (engine::AudioSource* a = Audio.get()) a->PlayOneShot(clip);
}

void ProjectileBullet::OnSpawned() {
    PlayClip(FireSound);
}

void ProjectileBullet::OnTriggerEnter(engine::Collider* other) {
    if (!other || !other->gameObject) return;
    engine::GameObject* hit = other->gameObject;
    if (isExplosive && !Exploded && hit->layer() == kBurstLayer) {
        Exploded = true;
        ActivateExplosion();
        return;
    }
    if (hit->layer() != LayerIndex) return;
    if (isExplosive) RequestCameraShake();
    NPCBehaviour* unit = hit->GetComponent<NPCBehaviour>();
    if (!unit) {
        engine::Debug::Log("Projectile '" + gameObject->name + "' hit '" + hit->name +
                           "', which is not a unit");
        DespawnObject(DestroyTime);
        return;
    }
    unit->ReceiveDamage(BulletDamage);
    if (unit->Era != NPCEra::Dragon) {
        DespawnObject(DestroyTime);
    } else {
        DespawnObject(0);
        RequestCameraShake();
    }
}

void ProjectileBullet::OnCollisionEnter(const engine::Collision& collision) {
    if (isExplosive && !Exploded) {
        PlayClip(ExplosionSound);
        engine::Vector3 at =
            collision.contacts.empty() ? transform()->position() : collision.contacts[0].point;
        if (engine::SpawnPool* pool = ProjectilePool())
            if (ExplosionEffect) particle = pool->Spawn(ExplosionEffect, at, engine::Quaternion::identity());
        RequestCameraShake();
        Exploded = true;
        ActivateExplosion();
        OnDespawned();
        LayerIndex = engine::LayerMask::NameToLayer(CollisionMask);
        LayerIndexIsMask = false;
    }
    DespawnObject(DestroyTime);
}

int ProjectileBullet::ExplosionMask() const {
    // The firing unit gives a layer number (10 or 11); the turret weapon may
    // give a ready mask.
    return LayerIndexIsMask ? LayerIndex : engine::LayerMask::Of(LayerIndex);
}

void ProjectileBullet::ActivateExplosion() {
    engine::Vector3 at = transform()->position();
    for (engine::Collider* c : engine::Physics::OverlapSphere(at, ExplosionRadius, ExplosionMask()))
        if (c && c->gameObject)
            if (NPCBehaviour* unit = c->gameObject->GetComponent<NPCBehaviour>())
                unit->ReceiveDamage(BulletDamage);
    // After the damage, so the bodies this blast felled fly with the rest.
    engine::Ragdoll::Blast(at, ExplosionRadius);
}

void ProjectileBullet::OnDespawned() {
    if (engine::Rigidbody* rb = RB.get()) {
        rb->SetVelocity(engine::Vector3::zero());
        rb->SetAngularVelocity(engine::Vector3::zero());
    }
    Exploded = false;
    // Forget the effect once its return is booked: the pool may hand that
    // instance to another projectile before this one is reused.
    if (engine::Transform* p = particle.get())
        if (engine::SpawnPool* pool = ProjectilePool()) pool->Despawn(p, 0.5f);
    particle = nullptr;
}

void ProjectileBullet::DespawnObject(float Timer) {
    if (engine::SpawnPool* pool = ProjectilePool()) pool->Despawn(transform(), Timer);
}

}  // namespace game
