/*
 * Steers a unit by switching its path follower: the follower starts idle, searches and moves once
 * a target is handed over, and idles again on a stop. Init must run first, since it looks up the
 * follower and seeker that the other methods use; while either reference is null, the steps that
 * need it are skipped.
 */
#include "game/battle/npc_movement.h"

#include "engine/core/log.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"

namespace game {

void NPCMovement::FromJson(const engine::Json& j, const engine::PrefabContext& /*ctx*/) {
    engine::Read(j, "MoveSpeed", MoveSpeed);
    engine::Read(j, "RotateSpeed", RotateSpeed);
}

void NPCMovement::Init() {
    Path = GetComponent<engine::PathFollower>();
    AISeeker = GetComponent<engine::Seeker>();
    engine::PathFollower* p = Path.get();
    if (!p) {
        engine::Debug::LogWarning("Unit '" + gameObject->name + "' has no PathFollower; it will not move");
        return;
    }
    // The unit stands still until it is given a target.
    p->canSearch = false;
    p->canMove = false;
    // The follower runs at a third of MoveSpeed, so the default 100 becomes about 33.3. Both
    // speeds are copied here, and a later change to the fields needs another Init to reach the
    // follower.
    p->maxSpeed = MoveSpeed / 3;
    p->rotationSpeed = RotateSpeed;
}

void NPCMovement::StartMovement(engine::Transform* Target) {
    if (engine::PathFollower* p = Path.get()) {
        p->SetTarget(Target);
        p->canSearch = true;
        p->canMove = true;
    }
}

void NPCMovement::StopMovement() {
    if (engine::PathFollower* p = Path.get()) {
        p->SetTarget(nullptr);
        p->canSearch = false;
        p->canMove = false;
    }
    // Dropping the target does not end a search already requested, so the seeker's path and
    // pending request are given up too.
    if (engine::Seeker* s = AISeeker.get()) {
        s->ReleaseClaimedPath();
        s->CancelCurrentPathRequest();
    }
}

void NPCMovement::MoverDead() {
    if (engine::Seeker* s = AISeeker.get()) s->CancelCurrentPathRequest();
    // The body no longer moves, blocks or is avoided.
    if (engine::PathFollower* p = Path.get()) engine::Object::Destroy(p);
    // Destroyed only after its pending request was cancelled above.
    if (engine::Seeker* s = AISeeker.get()) engine::Object::Destroy(s);
    if (auto* c = GetComponent<engine::CapsuleCollider>()) engine::Object::Destroy(c);
    if (auto* a = GetComponent<engine::LocalAvoidance>()) engine::Object::Destroy(a);
}

}  // namespace game
