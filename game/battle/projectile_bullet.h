// A pooled projectile: hurts the first unit of its target layer it enters, or
// explodes. Never destroyed: it returns to the pool "Projectiles" and resets
// itself there (OnDespawned).
#pragma once

#include <string>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"
#include "game/battle/npc_enums.h"

namespace engine {
struct AudioClip;
class SpawnPool;
class AudioSource;
class Rigidbody;
}  // namespace engine

namespace game {

class ProjectileBullet : public engine::Behaviour {
public:
    float BulletDamage = 10;
    float DestroyTime = 2;
    std::string CollisionMask;
    int LayerIndex = 0;
    // Whether LayerIndex holds a layer mask (set by the turret weapon for
    // explosive projectiles) rather than a layer number.
    bool LayerIndexIsMask = false;
    engine::AudioClip* FireSound = nullptr;
    BulletType type = BulletType::Arrow_Rock;
    bool isExplosive = false;
    const engine::Prefab* ExplosionEffect = nullptr;
    float ExplosionRadius = 3;
    engine::AudioClip* ExplosionSound = nullptr;
    engine::Ref<engine::Transform> Self;
    engine::Ref<engine::Rigidbody> RB;
    engine::Ref<engine::AudioSource> Audio;
    bool Exploded = false;
    engine::Ref<engine::Transform> particle;

    void Awake() override;
    void Start() override;
    void OnSpawned() override;
    void OnDespawned() override;
    void OnTriggerEnter(engine::Collider* other) override;
    void OnCollisionEnter(const engine::Collision& collision) override;

    void DespawnObject(float Timer);
    void ActivateExplosion();
    // The layers the explosion query sees.
    int ExplosionMask() const;

    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);

private:
    void PlayClip(engine::AudioClip* clip);
};

// The shared pool of projectiles and effects; null (logged by the pool
// manager) when the scene has none.
engine::SpawnPool* ProjectilePool();

}  // namespace game
