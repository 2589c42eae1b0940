/*
 * Carries one unit through a battle: it reads the unit's template, registers the unit with the
 * battle manager, and supplies the handlers for idling, searching, chasing, attacking and dying. A
 * handler passes control on through ChangeState, and the handlers share the current target in
 * TargetAI_T and TargetAI_B. Range tests compare squared distances. InitializeNPCBehaviour must
 * run first, because the handlers reach the mover, animator, weapon and state manager through the
 * references it fills. A write log of attacker counts, kept per engine context, lets a reader
 * catch up on recent changes alone.
 */
#include "game/battle/npc_behaviour.h"

#include <algorithm>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/resources.h"
#include "engine/core/time.h"
#include "engine/nav/local_avoidance.h"
#include "engine/physics/physics.h"
#include "engine/services/animator.h"
#include "engine/services/pool.h"
#include "game/battle/npc_animator.h"
#include "game/battle/npc_manager.h"
#include "game/battle/npc_movement.h"
#include "game/battle/npc_state_manager.h"
#include "game/battle/npc_weapon.h"
#include "game/battle/projectile_bullet.h"
#include "game/battle/ragdoll_body.h"
#include "game/battle/search_plan.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"

namespace game {

namespace {

// Takes a pointer to the name's field, so the name played is the one this unit's own animator
// holds. A unit without an animator skips the call.
void PlayAnimation(NPCBehaviour* unit, std::string NPCAnimator::*state) {
    if (NPCAnimator* a = unit->NPC_Anim.get()) a->UpdateAnimator(a->*state);
}

// Enumerations may be written as numbers or by member name in templates.
template <class E>
void ReadNamedEnum(const engine::Json& j, const char* key, E& out, int count) {
    // A missing key, a number outside 0 to count - 1 or an unknown name leaves `out` as it was.
    // With a count of 2, the numbers 0 and 1 are accepted and 2 is logged.
    auto it = j.find(key);
    if (it == j.end()) return;
    if (it->is_number_integer()) {
        int v = it->get<int>();
        if (v >= 0 && v < count)
            out = static_cast<E>(v);
        else
            engine::Debug::LogWarning(std::string("Unit template: ") + key + " " + std::to_string(v) +
                                      " is out of range");
        return;
    }
    if (it->is_string()) {
        const std::string name = it->get<std::string>();
        for (int v = 0; v < count; ++v)
            if (name == ToString(static_cast<E>(v))) {
                out = static_cast<E>(v);
                return;
            }
        engine::Debug::LogWarning(std::string("Unit template: unknown ") + key + " '" + name + "'");
    }
}

}  // namespace

// Null has two meanings here: an absent or empty field is a normal choice and stays quiet, while a
// name that fails to load is logged.
const engine::Prefab* LoadTemplateField(const engine::Json& j, const char* key) {
    std::string name;
    if (!engine::Read(j, key, name) || name.empty()) return nullptr;
    const engine::Prefab* p = engine::Resources::LoadPrefab(name);
    if (!p) engine::Debug::LogWarning(std::string("Template '") + name + "' for " + key + " is missing");
    return p;
}

// A rotation is looked up only in templates loaded from JSON, as Euler angles; any other template,
// or one without the field, gets the identity.
engine::Quaternion TemplateRotation(const engine::Prefab* prefab) {
    if (auto* jp = dynamic_cast<const engine::JsonPrefab*>(prefab)) {
        engine::Vector3 e;
        if (engine::Read(jp->doc(), "rotation", e)) return engine::Quaternion::Euler(e);
    }
    return engine::Quaternion::identity();
}

engine::AudioClip* LoadClipField(const engine::Json& j, const char* key) {
    std::string name;
    if (!engine::Read(j, key, name) || name.empty()) return nullptr;
    return engine::AudioClips::Get(name);
}

// ---------------------------------------------------------------- set-up

void NPCBehaviour::FromJson(const engine::Json& j, const engine::PrefabContext& ctx) {
    ReadNamedEnum(j, "Team", Team, 2);
    ReadNamedEnum(j, "NPCType", NPCType, 3);
    ReadNamedEnum(j, "Era", Era, 5);
    Clip = LoadClipField(j, "Clip");
    engine::Read(j, "Health", Health);
    engine::Read(j, "Damage", Damage);
    engine::Read(j, "AttackRange", AttackRange);
    engine::Read(j, "MinAttackDelay", MinAttackDelay);
    engine::Read(j, "MaxAttackDelay", MaxAttackDelay);
    engine::Read(j, "CharacterId", CharacterId);
    engine::Read(j, "UpgradeId", UpgradeId);
    BloodEffect = LoadTemplateField(j, "BloodEffect");
    ExplosionParticle = LoadTemplateField(j, "ExplosionParticle");
    EffectPoint = ctx.ResolveMember(j, "EffectPoint");
    DeadTower = ctx.ResolveMember(j, "DeadTower");
    Turret = ctx.ResolveMember(j, "Turret");
    // "Levels": a list of variant paths, or the path of a parent whose
    // children are the variants in order.
    auto lit = j.find("Levels");
    if (lit != j.end()) {
        if (lit->is_array()) {
            for (const engine::Json& p : *lit) {
                engine::GameObject* g = p.is_string() ? ctx.Resolve(p.get<std::string>()) : nullptr;
                if (!g) engine::Debug::LogWarning("Unit template: a Levels entry does not name an object");
                // An entry that did not resolve is still stored, as null, so the later variants
                // keep their positions and index 2 remains the third one listed.
                Levels.emplace_back(g);
            }
        } else if (lit->is_string()) {
            if (engine::GameObject* parent = ctx.Resolve(lit->get<std::string>()))
                for (engine::Transform* c : parent->transform->children()) Levels.emplace_back(c->gameObject);
            else
                engine::Debug::LogWarning("Unit template: Levels does not name an object");
        }
    }
    auto ma = j.find("MaterialTeamA");
    if (ma != j.end()) MaterialTeamA = engine::Material::FromJson(*ma);
    auto mb = j.find("MaterialTeamB");
    if (mb != j.end()) MaterialTeamB = engine::Material::FromJson(*mb);
}

// Self is the turret on a tank that has one and the unit's own transform otherwise. The fallback
// covers calls made while Self is not set.
engine::Transform* NPCBehaviour::SelfOrOwn() const {
    if (engine::Transform* s = Self.get()) return s;
    return transform();
}

NPCWeapons NPCBehaviour::WeaponKind() const {
    if (NPCWeapon* w = NPC_Weapon.get()) return w->Weapon;
    // Other units ask for this too, possibly before this unit has filled NPC_Weapon, hence the
    // direct lookup.
    if (NPCWeapon* w = GetComponent<NPCWeapon>()) return w->Weapon;
    return NPCWeapons::MELEE;
}

NPCStates NPCBehaviour::CurrentState() const {
    if (NPCStateManager* s = NPC_State.get()) return s->State;
    // A unit with no state manager reports Dead.
    return NPCStates::Dead;
}

void NPCBehaviour::ChangeState(NPCStates s) {
    // Returns to the calling handler, which must return by itself if nothing more should run in
    // the old state.
    if (NPCStateManager* m = NPC_State.get()) m->ChangeNPCState(s);
}

namespace {
// The counts written, in order, for the target search's packed copies.
struct AttackerLog {
    std::vector<const AttackerCount*> log;
    // Counts the writes already dropped, so write numbers keep growing when the log is emptied.
    uint64_t start = 0;  // write number of log[0]
    void (*beforeForget)() = nullptr;
};
AttackerLog& WriteLog() {
    return engine::Context::Current().Part<AttackerLog>();
}
}  // namespace

uint64_t AttackerCount::WriteNumber() {
    const AttackerLog& l = WriteLog();
    return l.start + l.log.size();
}

void AttackerCount::NoteWrite(const AttackerCount* c) {
    // Kept short: a reader that fell behind the start reads every count again.
    constexpr size_t kKept = 4096;
    AttackerLog& l = WriteLog();
    if (l.log.size() >= kKept) {
        // The hook runs while the log is still whole, the last moment at which a reader can take
        // in the old entries. With 4096 entries and start 0, start then becomes 4096 and the new
        // write makes WriteNumber 4097.
        if (l.beforeForget) l.beforeForget();
        l.start += l.log.size();
        l.log.clear();
    }
    l.log.push_back(c);
}

void AttackerCount::SetBeforeForget(void (*fn)()) {
    WriteLog().beforeForget = fn;
}

bool AttackerCount::WrittenSince(uint64_t from, const AttackerCount* const** first,
                                 const AttackerCount* const** last) {
    AttackerLog& l = WriteLog();
    // With start 4096 and 10 entries, from = 4100 yields the last 6, from = 4106 an empty range
    // that still succeeds, and from = 4000 fails because those writes are gone. The range points
    // into the log itself, so it must be used before the next NoteWrite, which may move or clear
    // the entries.
    if (from < l.start || from > l.start + l.log.size()) return false;
    *first = l.log.data() + (from - l.start);
    *last = l.log.data() + l.log.size();
    return true;
}

void NPCBehaviour::InitializeNPCBehaviour() {
    // Both lists are appended to further down, so a repeated call would otherwise hold each
    // renderer twice.
    mesh_renderer.clear();
    skin_mesh.clear();

    // Only the third variant is shown.
    if (!Levels.empty()) {
        engine::GameObject* shown = Levels.size() > 2 ? Levels[2].get() : nullptr;
        if (shown) {
            for (auto& l : Levels)
                if (engine::GameObject* g = l.get()) {
                    // The shown variant is in the list as well and gets hidden on its own turn.
                    // Switching it back on in each round leaves it active at the end, wherever it
                    // stands.
                    g->SetActive(false);
                    shown->SetActive(true);
                }
        } else {
            engine::Debug::LogWarning("Unit '" + gameObject->name +
                                      "' has no third variant in Levels; variants left as they are");
        }
    }

    Self = transform();
    if (Era == NPCEra::Tanks) {
        if (engine::GameObject* t = Turret.get())
            Self = t->transform;
        else
            engine::Debug::LogWarning("Tank '" + gameObject->name + "' has no Turret; it aims with its hull");
    }
    NPCManager* manager = NPCManager::Instance();
    if (manager)
        manager->AddToNPCList(Team, this, transform());
    else
        engine::Debug::LogWarning("Unit '" + gameObject->name + "' found no battle manager to register with");

    // All the references are filled before the first Init below, so an Init that reaches a sibling
    // through the unit finds it.
    Source = GetComponent<engine::AudioSource>();
    boxCol = GetComponent<engine::BoxCollider>();
    NPC_State = GetComponent<NPCStateManager>();
    NPC_Anim = GetComponent<NPCAnimator>();
    NPC_Mover = GetComponent<NPCMovement>();
    NPC_Weapon = GetComponent<NPCWeapon>();
    if (NPCWeapon* w = NPC_Weapon.get()) w->Init(this);
    if (NPCAnimator* a = NPC_Anim.get()) a->Init();
    if (NPCMovement* m = NPC_Mover.get()) m->Init();

    ID = GetInstanceID();

    // The sound belongs to placing units, so it stops once the session is marked as placed. The
    // pick is used as an index, so an empty list has to be ruled out first.
    if (Era != NPCEra::Dragon && !GameManager::Instance().placed && manager &&
        !manager->PlacingSound.empty()) {
        int pick = engine::Random::Range(0, static_cast<int>(manager->PlacingSound.size()));
        if (engine::AudioSource* s = Source.get())
            s->PlayOneShot(manager->PlacingSound[static_cast<size_t>(pick)]);
    }

    for (engine::MeshRenderer* r : gameObject->GetComponentsInChildren<engine::MeshRenderer>())
        mesh_renderer.emplace_back(r);
    for (engine::SkinnedMeshRenderer* r : gameObject->GetComponentsInChildren<engine::SkinnedMeshRenderer>())
        skin_mesh.emplace_back(r);
    ChangeMaterial(mesh_renderer, skin_mesh);
}

void NPCBehaviour::ChangeMaterial(const std::vector<engine::Ref<engine::MeshRenderer>>& meshes,
                                  const std::vector<engine::Ref<engine::SkinnedMeshRenderer>>& skins) {
    // Team is read at the time of the call: it must be set before initialisation, and a later
    // change shows only after another call.
    const engine::Material& m = Team == NPCTeams::TeamB ? MaterialTeamB : MaterialTeamA;
    for (auto& r : meshes)
        if (auto* p = r.get()) p->material = m;
    for (auto& r : skins)
        if (auto* p = r.get()) p->material = m;
}

void NPCBehaviour::ApplyCatalogueStats(const CharacterAttribute& stats) {
    Health = stats.Health;
    Damage = stats.Damage;
    // Looks the mover up instead of using NPC_Mover, so the stats can be applied before
    // initialisation has filled that reference.
    if (NPCMovement* m = GetComponent<NPCMovement>()) m->MoveSpeed = stats.Speed;
}

void NPCBehaviour::LevelInstantiate() {
    GameManager& session = GameManager::Instance();
    // Team A's units, and all units in the sandbox, keep their stats and variants.
    if (session.Sandbox || Team != NPCTeams::TeamB) return;
    auto meta = GameMeta::GetCharacterMeta(CharacterId, UpgradeId);
    if (meta && meta->CharacterAttributes) {
        ApplyCatalogueStats(*meta->CharacterAttributes);
    } else {
        engine::Debug::LogWarning("Unit '" + gameObject->name + "': no catalogue entry for character " +
                                  std::to_string(CharacterId) + " level " + std::to_string(UpgradeId));
    }
    // Variants are matched by object name, so level 2 stands for a child named "2".
    const std::string own = std::to_string(UpgradeId);
    const std::string picked = std::to_string(session.UpgradeId);
    for (auto& l : Levels)
        if (engine::GameObject* g = l.get())
            if (g->name != own) g->SetActive(false);
    for (auto& l : Levels)
        if (engine::GameObject* g = l.get())
            if (g->name != picked) engine::Object::Destroy(g);
}

// ---------------------------------------------------------------- states

void NPCBehaviour::Idle() {
    TargetAI_T = nullptr;
    TargetAI_B = nullptr;
    PlayAnimation(this, &NPCAnimator::IdleState);
    ChangeState(NPCStates::Idle);
    // Each call counts as a tenth of a second, so the unit goes on to search after about twenty
    // calls. The Search request comes after the Idle one above and therefore has the last word.
    IdleTime += 0.1f;
    if (IdleTime >= 2.0f) {
        IdleTime = 0;
        ChangeState(NPCStates::Search);
    }
}

void NPCBehaviour::Search() {
    PlayAnimation(this, &NPCAnimator::IdleState);
    // While a target is held there is nothing to look for, and the state stays as it is.
    if (TargetAI_B.get()) return;
    // Has to precede LookForTarget, which chooses its kind of search by whether any attackers
    // remain. Entries of vanished units would steer that choice.
    RefreshAttackersList();
    NPCMovement* mover = NPC_Mover.get();
    if (LookForTarget()) {
        if (mover) mover->StartMovement(TargetAI_T.get());
        EraFilter();
        ChangeState(NPCStates::Chase);
    } else {
        if (mover) mover->StopMovement();
        ChangeState(NPCStates::Idle);
    }
}

void NPCBehaviour::RefreshAttackersList() {
    TargetAI_T = nullptr;
    TargetAI_B = nullptr;
    auto gone = [&](const NPCs& e) {
        if (e.AI.get()) return false;
        // The count can already be lower than the list, since DecreaseAttacker lowers it without
        // removing an entry. With two vanished attackers and a count of 1, the clamp ends at 0 and
        // not -1.
        CurrentAttackers = std::max(0, CurrentAttackers - 1);
        return true;
    };
    // remove_if applies the test exactly once to each entry, so the count drops once for each
    // attacker removed.
    NPCAttackers.erase(std::remove_if(NPCAttackers.begin(), NPCAttackers.end(), gone), NPCAttackers.end());
}

bool NPCBehaviour::LookForTarget() {
    TargetAI_T = nullptr;
    TargetAI_B = nullptr;
    NPCManager* manager = NPCManager::Instance();
    if (!manager) return false;
    // Stays null unless one of the searches fills it, and a null result is what sends Search back
    // to Idle.
    engine::Transform* t = nullptr;
    // A search over the whole enemy team may have been worked out ahead.
    if (!NPCAttackers.empty() || !TakePlannedSearch(*manager, this, SelfOrOwn()->position(), &t))
        t = manager->FindNearestNPC(Team, SelfOrOwn(), this, !NPCAttackers.empty());
    TargetAI_T = t;
    return t != nullptr;
}

void NPCBehaviour::EraFilter() {
    NPCBehaviour* target = TargetAI_B.get();
    if (!target || target->Era != NPCEra::Tanks) return;
    // The range is compared with a squared distance, so 10 means about 3.16 m.
    if (target->WeaponKind() == NPCWeapons::MELEE) AttackRange = 10;
    if (NPCMovement* m = NPC_Mover.get()) m->StartMovement(TargetAI_T.get());
    ChangeState(NPCStates::Chase);
}

void NPCBehaviour::Chase() {
    NPCMovement* mover = NPC_Mover.get();
    if (!TargetAI_B.get()) {
        if (mover) mover->StopMovement();
        ChangeState(NPCStates::Search);
        return;
    }
    PlayAnimation(this, &NPCAnimator::ChaseState);
    // Out of reach, the unit stays in Chase and keeps the movement begun by StartMovement.
    if (DistanceToTarget() > ReachableRange()) return;
    if (mover) mover->StopMovement();
    // Attack starts its own motion only late in the delay. Without this the run would go on
    // playing while the unit stands still.
    PlayAnimation(this, &NPCAnimator::IdleState);
    ChangeState(NPCStates::Attack);
}

// Returns the squared distance: an offset of (3, 0, 4) gives 25, so an AttackRange of 25 reaches 5
// m. Without a target transform it returns 0, which a range test reads as within reach, so Attack
// rules that case out before it calls.
float NPCBehaviour::DistanceToTarget() {
    engine::Transform* t = TargetAI_T.get();
    // The target's transform outlives its behaviour (the body stays), so the
    // transform alone decides whether there is anything to measure.
    if (!t) return 0;
    directionToTarget = t->position() - SelfOrOwn()->position();
    distanceToTarget = directionToTarget.sqrMagnitude();
    return distanceToTarget;
}

namespace {
float AvoidanceRadius(const NPCBehaviour* unit) {
    const auto* a = unit->Avoidance();
    // A disabled avoidance component holds nobody off, so it adds no radius.
    return a && a->isActiveAndEnabled() ? a->radius : 0.0f;
}
}  // namespace

engine::LocalAvoidance* NPCBehaviour::Avoidance() const {
    // While the one found lives it is still the first of its kind on the
    // object (components are only ever added behind it), so it is what the
    // lookup would give.
    if (auto* a = avoidance_.get()) return a;
    auto* a = GetComponent<engine::LocalAvoidance>();
    // Only a found component saves the next lookup. After a null result the lookup runs again, so
    // one added later is picked up.
    avoidance_ = a;
    return a;
}

float NPCBehaviour::ReachableRange() const {
    const NPCBehaviour* target = TargetAI_B.get();
    const engine::Transform* t = TargetAI_T.get();
    if (!target || !t) return AttackRange;
    // The crowd keeps two bodies at least the sum of their radii apart, and
    // its separation can hold two chasing bodies farther: two Titans meeting
    // head on stop 3.63 m apart, 21 % beyond touching. A range inside that
    // could never be reached and both units would chase for ever, so it
    // becomes that distance, measured as DistanceToTarget measures (from
    // Self, which may sit higher than the target's root).
    const float contact = AvoidanceRadius(this) + AvoidanceRadius(target);
    if (contact <= 0) return AttackRange;
    constexpr float kHeldApart = 1.3f;  // the farthest the crowd holds two touching bodies, in contacts
    const float dy = SelfOrOwn()->position().y - t->position().y;
    // With radii of 1.5 each the contact is 3 and the held distance 3.9, or 15.21 squared; a
    // height difference of 1 makes it 16.21. An AttackRange of 10 is then raised to 16.21 for this
    // call, while 25 stays 25. AttackRange itself is not changed.
    const float reach = contact * kHeldApart * contact * kHeldApart + dy * dy;
    return AttackRange >= reach ? AttackRange : reach;
}

void NPCBehaviour::Attack() {
    NPCMovement* mover = NPC_Mover.get();
    if (!TargetAI_T.get()) {
        if (mover) mover->StopMovement();
        ChangeState(NPCStates::Search);
        return;
    }
    // The same limit that lets Chase enter this state, so a unit that has just arrived is not sent
    // straight back.
    if (DistanceToTarget() > ReachableRange()) {
        if (mover) mover->StartMovement(TargetAI_T.get());
        ChangeState(NPCStates::Chase);
        return;
    }
    // The value is a cosine: 0.9 is about 26 degrees off the target. Until the unit faces it more
    // closely than that, the attack counter stands still.
    if (LookAtTarget() <= 0.9) return;
    if (!TargetAI_T.get() || !TargetAI_B.get()) {
        if (mover) mover->StopMovement();
        ChangeState(NPCStates::Search);
        return;
    }
    // Advances by calls, not by frame time. With a delay of 2 the attack motion starts once the
    // counter is past 1.7, and the blow falls at about 2.
    AttackTime += 0.1f;
    if (static_cast<double>(AttackTime / AttackDelay) > 0.85) PlayAnimation(this, &NPCAnimator::AttackState);
    const bool struck = AttackTime >= AttackDelay;
    if (struck) {
        AttackTime = 0;
        // A new delay is drawn after each blow, so the rhythm varies between the two bounds.
        AttackDelay = engine::Random::Range(MinAttackDelay, MaxAttackDelay);
        if (NPCWeapon* w = NPC_Weapon.get()) w->FireWeapon();
        if (Clip)
            if (engine::AudioSource* s = Source.get()) s->PlayOneShot(Clip);
        if (NPCStateManager* st = NPC_State.get()) st->EnemyType();
    }
    // Runs after the reset above, so on a striking tick the forecast is for the next blow: from 0
    // with a new delay of 1, that is ten ticks ahead.
    if (NPCAnimator* a = NPC_Anim.get()) a->AttackCounted(AttackTime, AttackDelay, struck);
}

float NPCBehaviour::LookAtTarget() {
    engine::Transform* self = SelfOrOwn();
    engine::Transform* t = TargetAI_T.get();
    // With nothing to look at, the last measured value is returned again.
    if (!t) return angleToTarget;
    engine::Vector3 to = t->position() - self->position();
    // Only the heading is taken from the target; pitch and roll stay as they are. The blend factor
    // reaches 1 at a frame time of 2 ms, so at ordinary frame rates the unit turns all the way in
    // one call.
    float desired = engine::Quaternion::LookRotation(to).eulerAngles().y;
    engine::Vector3 e = self->eulerAngles();
    // A plain interpolation of the two angle values, not the shorter arc.
    float yaw = engine::Mathf::Lerp(e.y, desired, std::min(engine::Time::deltaTime() * 500.0f, 1.0f));
    self->SetRotation(engine::Quaternion::Euler(e.x, yaw, e.z));
    // Despite its name this holds a dot product: 1 when facing the target, 0 side-on, -1 when
    // facing away.
    angleToTarget = engine::Vector3::Dot(to.normalized(), self->forward());
    return angleToTarget;
}

// ---------------------------------------------------------------- damage

void NPCBehaviour::ReceiveDamage(float DamageAmount) {
    // A further hit on a unit without health only asks for the Dead state again; it is not
    // reported as damage and spawns no effects.
    if (Health <= 0) {
        ChangeState(NPCStates::Dead);
        return;
    }
    // Reported before the outcome is known, so the killing blow counts too.
    if (DamageAmount > 0)
        if (NPCManager* m = NPCManager::Instance()) m->NoteDamage();
    // A blow equal to the remaining health kills: 10 against 10 leaves 0, while 9 leaves 1. The
    // effects and the flinch belong to hits the unit survives.
    if (Health - DamageAmount > 0) {
        if (engine::GameObject* point = EffectPoint.get()) {
            engine::SpawnPool* pool = ProjectilePool();
            engine::Vector3 at = point->transform->position();
            engine::Transform* blood = nullptr;
            if (pool && BloodEffect) blood = pool->Spawn(BloodEffect, at, TemplateRotation(BloodEffect));
            if (pool && Era == NPCEra::Dragon && ExplosionParticle) {
                engine::Transform* p = pool->Spawn(ExplosionParticle, at, engine::Quaternion::identity());
                particle = p;
                if (p) pool->Despawn(p, 1.0f);
            }
            // The pool takes the blood back after half a second and the dragon's explosion after a
            // full one.
            if (pool && blood) pool->Despawn(blood, 0.5f);
        }
        Health -= DamageAmount;
        PlayAnimation(this, &NPCAnimator::DamageState);
    } else {
        Health = 0;
        ChangeState(NPCStates::Dead);
    }
}

void NPCBehaviour::AssignAttacker(engine::Transform* Attacker_Transform, NPCBehaviour* Attacker_Behaviour) {
    // Duplicates are not filtered: assigning the same attacker twice adds two entries and raises
    // the count by 2, and RemoveAttacker takes both out again.
    NPCAttackers.emplace_back(Attacker_Behaviour, Attacker_Transform);
    CurrentAttackers += 1;
}

void NPCBehaviour::RemoveAttacker(NPCBehaviour* Attacker) {
    if (!Attacker) return;
    const int id = Attacker->GetInstanceID();
    auto match = [&](const NPCs& e) {
        // Compared by instance id, so the entry's object need not be fetched for the match.
        if (e.AI.id() != id) return false;
        CurrentAttackers -= 1;
        return true;
    };
    NPCAttackers.erase(std::remove_if(NPCAttackers.begin(), NPCAttackers.end(), match), NPCAttackers.end());
}

void NPCBehaviour::DecreaseAttacker() {
    // Lowers the count alone; the entry in NPCAttackers remains.
    CurrentAttackers = std::max(0, CurrentAttackers - 1);
}

void NPCBehaviour::RemoveNPC() {
    // Leaves the manager's list before the object is destroyed. Unlike Dead, this does not ask the
    // manager whether the battle has ended.
    if (NPCManager* m = NPCManager::Instance()) m->RemoveFromNPCList(Team, this, Self.get());
    engine::Object::Destroy(gameObject);
}

// ---------------------------------------------------------------- death

void NPCBehaviour::Dead() {
    PlayAnimation(this, &NPCAnimator::DeathState);
    RagdollBody::OnDeath(this);
    if (Era == NPCEra::MageTower)
        if (engine::GameObject* ruin = DeadTower.get()) ruin->SetActive(true);
    // Takes this unit off its target's list, so that the target stops counting it as an attacker.
    if (NPCBehaviour* target = TargetAI_B.get()) target->RemoveAttacker(this);

    if (Era == NPCEra::Tanks)
        if (engine::GameObject* turret = Turret.get()) {
            // Detached first, so that the turret flies off by itself instead of staying tied to
            // the hull.
            turret->transform->SetParent(nullptr);
            // A running animator could keep setting the pose against the physics.
            if (auto* anim = turret->GetComponent<engine::Animator>()) anim->SetEnabled(false);
            auto* rb = turret->GetComponent<engine::Rigidbody>();
            // An existing body is reused, as the turret should carry just one.
            if (!rb) rb = turret->AddComponent<engine::Rigidbody>();
            turret->AddComponent<engine::BoxCollider>();
            rb->AddForce(engine::Vector3(0, 1, -1) * 5.0f, engine::ForceMode::Impulse);
            rb->AddTorque(engine::Vector3(1, 0, 1) * 5.0f, engine::ForceMode::Impulse);
        }
    if (Era == NPCEra::Dragon) {
        if (engine::BoxCollider* box = boxCol.get()) box->SetEnabled(true);
        auto* rb = gameObject->AddComponent<engine::Rigidbody>();
        rb->AddForce(engine::Vector3(0, -1, 0) * 5.0f, engine::ForceMode::Impulse);
    }
    // With no active collider left the body sinks slowly into the ground.
    if (!GetComponent<engine::Rigidbody>() && GetComponent<engine::Collider>()) {
        // A dragon never gets here, having received its body just above. A tank's hull still can,
        // since the body added there sits on the turret.
        auto* rb = gameObject->AddComponent<engine::Rigidbody>();
        rb->useGravity = false;
        // Force over mass is 1e-8 / 1e-8, a downward acceleration of 1 m/s², while the tiny mass
        // lets the body push hardly anything it touches.
        rb->mass = 1e-8f;
        auto* push = gameObject->AddComponent<engine::ConstantForce>();
        push->force = engine::Vector3(0, -1e-8f, 0);
    }

    if (NPCManager* m = NPCManager::Instance()) {
        // The unit must be off the list before EndBattle looks for an empty team, or the last one
        // to fall would still count as standing.
        m->RemoveFromNPCList(Team, this, Self.get());
        m->EndBattle(this);
    }
    NPCMovement* mover = NPC_Mover.get();
    if (mover) mover->MoverDead();
    // Comes last, when the target, the physics and the manager's list are already settled.
    if (NPCStateManager* st = NPC_State.get()) st->NPCDead(st, this, mover, NPC_Anim.get(), NPC_Weapon.get());
}

}  // namespace game
