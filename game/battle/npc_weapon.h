// A unit's weapon: a melee blow that lands at once, or a pooled projectile
// (or hit-scan ray) fired from ProjectileOrigin.
#pragma once

#include <string>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"
#include "game/battle/npc_enums.h"

namespace engine {
struct AudioClip;
class AudioSource;
}  // namespace engine

namespace game {

class NPCBehaviour;
class ProjectileBullet;

// Where a shot at the unit at `target` aims: its root, or the centre of its
// trigger body when that body floats above the root (a flyer).
engine::Vector3 BodyCentre(engine::Transform* target);

class NPCWeapon : public engine::Behaviour {
public:
    NPCWeapons Weapon = NPCWeapons::MELEE;
    std::string TargetMask;
    float DamageAmount = 0;
    engine::AudioClip* AttackSound = nullptr;
    const engine::Prefab* spark = nullptr;
    engine::Ref<engine::Transform> sparkOrigin;
    engine::Ref<engine::Transform> sparkOrigin1;
    const engine::Prefab* BulletPrefab = nullptr;
    engine::Ref<engine::Transform> ProjectileOrigin;
    float Force = 10;
    float OriginOffset = 0;
    engine::Ref<NPCBehaviour> NPC_Main;
    engine::Ref<ProjectileBullet> TempBullet;
    engine::Ref<engine::AudioSource> Audio;
    engine::Quaternion rotation = engine::Quaternion::identity();

    void Init(NPCBehaviour* Behaviour);
    void FireWeapon();
    void FireMeleeWeapon();
    void FireProjectileWeapon();
    void TargetOffset();
    void ShakeCamera();

    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);

private:
    bool missingLogged_ = false;  // one line per weapon, not one per shot
};

}  // namespace game
