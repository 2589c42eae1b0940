// One fighting unit: its data and the handlers of its five states. The sibling
// NPCStateManager runs one handler per tick; NPCWeapon, NPCMovement and
// NPCAnimator do what the handlers ask.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"
#include "engine/core/renderer.h"
#include "game/battle/npc_enums.h"
#include "game/battle/npcs.h"

namespace engine {
struct AudioClip;
class AudioSource;
class BoxCollider;
class LocalAvoidance;
}  // namespace engine

namespace game {

struct CharacterAttribute;

class NPCStateManager;
class NPCAnimator;
class NPCMovement;
class NPCWeapon;

// A unit's count of engagements: an int in every use. Every write is noted in
// a log of the counts written, so that the target search can keep a team's
// counts packed next to each other and re-read only those that changed.
class AttackerCount {
public:
    AttackerCount(int v = 0) : value_(v) {}
    AttackerCount(const AttackerCount& o) : value_(o.value_) {}
    AttackerCount& operator=(const AttackerCount& o) { return *this = o.value_; }
    AttackerCount& operator=(int v) {
        value_ = v;
        NoteWrite(this);
        return *this;
    }
    AttackerCount& operator+=(int d) { return *this = value_ + d; }
    AttackerCount& operator-=(int d) { return *this = value_ - d; }
    operator int() const { return value_; }

    // The counts written since write number `from` (numbers count every write
    // ever made); false when the log no longer reaches back that far. The
    // addresses are keys only: the count may have been destroyed since.
    static bool WrittenSince(uint64_t from, const AttackerCount* const** first,
                             const AttackerCount* const** last);
    static uint64_t WriteNumber();
    // Called (in this context) just before the log forgets what it holds, so
    // that a reader that must not fall behind can read it first; null for none.
    static void SetBeforeForget(void (*fn)());

private:
    static void NoteWrite(const AttackerCount* c);
    int value_ = 0;
};

class NPCBehaviour : public engine::Behaviour {
public:
    int ID = 0;
    NPCTeams Team = NPCTeams::TeamA;
    NPCTypes NPCType = NPCTypes::Orcs;
    NPCEra Era = NPCEra::Other;
    engine::AudioClip* Clip = nullptr;
    float Health = 100;
    float Damage = 100;
    float AttackRange = 50;
    float MinAttackDelay = 2;
    float MaxAttackDelay = 5;
    AttackerCount CurrentAttackers = 0;
    std::vector<NPCs> NPCAttackers;
    int CharacterId = 0;
    int UpgradeId = 0;
    const engine::Prefab* BloodEffect = nullptr;
    engine::Ref<engine::GameObject> EffectPoint;
    engine::Ref<engine::GameObject> DeadTower;
    const engine::Prefab* ExplosionParticle = nullptr;
    std::vector<engine::Ref<engine::GameObject>> Levels;
    engine::Ref<engine::GameObject> Turret;
    engine::Ref<engine::Transform> Self;
    engine::Ref<NPCStateManager> NPC_State;
    engine::Ref<NPCAnimator> NPC_Anim;
    engine::Ref<engine::AudioSource> Source;
    engine::Ref<NPCMovement> NPC_Mover;
    engine::Ref<NPCWeapon> NPC_Weapon;
    engine::Ref<engine::BoxCollider> boxCol;
    float IdleTime = 0.5f;
    float AttackTime = 0;
    float AttackDelay = 1;
    engine::Ref<engine::Transform> TargetAI_T;
    engine::Ref<NPCBehaviour> TargetAI_B;
    float distanceToTarget = 0;
    engine::Vector3 directionToTarget;
    float angleToTarget = 0;
    engine::Material MaterialTeamA;
    engine::Material MaterialTeamB;
    engine::Ref<engine::Transform> particle;
    std::vector<engine::Ref<engine::SkinnedMeshRenderer>> skin_mesh;
    std::vector<engine::Ref<engine::MeshRenderer>> mesh_renderer;

    void InitializeNPCBehaviour();
    void LevelInstantiate();
    // The catalogue's numbers for one upgrade level onto this unit: health,
    // damage and the speed of its mover. Every way a unit is made uses it.
    void ApplyCatalogueStats(const CharacterAttribute& stats);
    void ChangeMaterial(const std::vector<engine::Ref<engine::MeshRenderer>>& meshes,
                        const std::vector<engine::Ref<engine::SkinnedMeshRenderer>>& skins);

    void Idle();
    void Search();
    void Chase();
    void Attack();
    void Dead();

    void RefreshAttackersList();
    bool LookForTarget();
    void EraFilter();
    float DistanceToTarget();
    // The squared range Chase and Attack compare with: `AttackRange`, unless
    // the two bodies' avoidance keeps them farther apart than that.
    float ReachableRange() const;
    float LookAtTarget();
    void ReceiveDamage(float DamageAmount);
    void AssignAttacker(engine::Transform* Attacker_Transform, NPCBehaviour* Attacker_Behaviour);
    void RemoveAttacker(NPCBehaviour* Attacker);
    void DecreaseAttacker();
    void RemoveNPC();

    // The weapon kind of this unit; MELEE when it has no weapon.
    NPCWeapons WeaponKind() const;
    NPCStates CurrentState() const;

    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);

    // This unit's crowd avoidance component, found once: the attack range
    // asks for it of both sides on every check.
    engine::LocalAvoidance* Avoidance() const;

private:
    void ChangeState(NPCStates s);
    engine::Transform* SelfOrOwn() const;
    mutable engine::Ref<engine::LocalAvoidance> avoidance_;
};

// Reads "Army/..." style template names; null (with a log line) when missing.
const engine::Prefab* LoadTemplateField(const engine::Json& j, const char* key);
// The rotation a template's root is authored with ("rotation" of a JSON template).
engine::Quaternion TemplateRotation(const engine::Prefab* prefab);
// Reads a clip field by name; null when absent.
engine::AudioClip* LoadClipField(const engine::Json& j, const char* key);

}  // namespace game
