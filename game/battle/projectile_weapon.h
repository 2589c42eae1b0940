// The turret weapon: fires on its own when asked; level content may use it.
#pragma once

#include <string>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace game {

class ProjectileBullet;

class ProjectileWeapon : public engine::Behaviour {
public:
    float WeaponDamage = 10;
    float BulletForce = 10;
    std::string CollisionMask;
    int LayerIndex = 0;  // a layer mask for explosive projectiles
    engine::Ref<engine::Transform> WeaponOrigin;
    const engine::Prefab* bulletPrefab = nullptr;
    engine::Ref<ProjectileBullet> TempBullet;

    void FireWeapon();
    void WeaponAttack(float attackDelay);
    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);
};

}  // namespace game
