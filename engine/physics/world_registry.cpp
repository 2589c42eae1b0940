// The physics world's registry: which colliders, bodies and constant forces
// it mirrors, where each sits in Bullet, and the world as a part of the
// engine context.
#include <algorithm>
#include <vector>

#include "engine/core/context.h"
#include "engine/core/time.h"
#include "engine/physics/world.h"

namespace engine {
namespace physics_detail {

World& World::Get() {
    return Context::Current().Part<World>();
}

bool World::PairAllowed(const btCollisionObject* a, const btCollisionObject* b) const {
    Kind ka = KindOf(a), kb = KindOf(b);
    if (ka == kNoShape || kb == kNoShape) return false;
    if (ka != kDynamic && kb != kDynamic) return false;
    Rigidbody* ra = OwnerBody(a);
    if (ra && ra == OwnerBody(b)) return false;
    return LayersCollide(LayerOf(a), LayerOf(b));
}

Rigidbody* World::OwnerBody(const btCollisionObject* o) {
    if (o->getUserIndex() == kTagBody) return static_cast<Rigidbody*>(o->getUserPointer());
    if (o->getUserIndex() == kTagCollider) return static_cast<Collider*>(o->getUserPointer())->body_;
    return nullptr;
}

Collider* World::ColliderOf(const btCollisionObject* o, int childIndex) const {
    if (o->getUserIndex() == kTagCollider) return static_cast<Collider*>(o->getUserPointer());
    if (o->getUserIndex() != kTagBody) return nullptr;
    auto* b = static_cast<Rigidbody*>(o->getUserPointer());
    if (childIndex >= 0 && childIndex < static_cast<int>(b->solids_.size())) return b->solids_[childIndex];
    return b->solids_.size() == 1 ? b->solids_[0] : nullptr;
}

void World::Register(Collider* c) {
    if (c->registered_) return;
    c->registered_ = true;
    c->registryIndex_ = static_cast<int>(colliders_.size());
    colliders_.push_back(c);
    c->transform()->AddMirrors(1);
    c->mirrorSlot_ = AddMirror(c, c->transform());
    c->bodyUnknown_ = true;  // find its body at the next sync
    c->poseSig_ = 0;
    c->poseDirty_ = true;
    MarkCollider(c);
}

void World::Unregister(Collider* c) {
    if (!c->registered_) return;
    // A collider freed with its object leaves a tree that is going too.
    if (c->alive()) c->transform()->AddMirrors(-1);
    DropMirror(c, c->mirrorSlot_);
    c->mirrorSlot_ = -1;
    RemoveFromBullet(c);
    DropPending(c);
    int i = c->registryIndex_;
    colliders_[i] = colliders_.back();
    colliders_[i]->registryIndex_ = i;
    colliders_.pop_back();
    c->registered_ = false;
    c->registryIndex_ = -1;
    ReleaseShape(c);
    c->key_ = {};
    c->shapeValid_ = false;
    // A collider that comes back starts its contacts afresh.
    for (auto it = previous_.begin(); it != previous_.end();) {
        if (it->second.a.id() == c->GetInstanceID() || it->second.b.id() == c->GetInstanceID())
            it = previous_.erase(it);
        else
            ++it;
    }
}

void World::Register(Rigidbody* b) {
    if (b->registered_) return;
    b->registered_ = true;
    b->registryIndex_ = static_cast<int>(bodies_.size());
    bodies_.push_back(b);
    freeAt_.push_back(0);
    b->transform()->AddMirrors(1);
    b->mirrorSlot_ = AddMirror(b, b->transform());
    ForgetBodiesBelow(b->transform());
    if (!b->body_) {
        b->compound_ = new btCompoundShape(true, 0);
        b->empty_ = new btEmptyShape();
        b->motion_ = new btDefaultMotionState();
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, b->motion_, b->empty_, btVector3(0, 0, 0));
        b->body_ = new btRigidBody(info);
        b->body_->setUserPointer(b);
        b->body_->setUserIndex(kTagBody);
        b->body_->setUserIndex2(kNoShape);
        b->body_->setFlags(b->body_->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b->body_->setSleepingThresholds(kSleepLinear, kSleepAngular);
    }
    Transform* t = b->transform();
    btTransform tr(ToBt(t->rotation()), ToBt(t->position()));
    b->body_->setWorldTransform(tr);
    b->body_->setInterpolationWorldTransform(tr);
    b->motion_->m_graphicsWorldTrans = tr;
    b->poseSig_ = PoseSignature(t);
    b->poseDirty_ = true;
    b->compoundDirty_ = true;
    b->builtMass_ = -1;
    MarkBody(b);
}

void World::Unregister(Rigidbody* b) {
    if (!b->registered_) return;
    if (b->inWorld_) dyn()->removeRigidBody(b->body_);
    b->inWorld_ = false;
    MarkFree(b, false);
    b->registered_ = false;  // before detaching, so nothing re-enters it
    // Its colliders become static (or find another body) at the next sync; they
    // leave the world now together with the body.
    for (Collider* c : std::vector<Collider*>(b->solids_)) {
        RemoveFromBullet(c);
        MarkCollider(c);
    }
    for (Collider* c : std::vector<Collider*>(b->riders_)) {
        RemoveFromBullet(c);
        MarkCollider(c);
    }
    b->solids_.clear();
    b->riders_.clear();
    DropPending(b);
    int i = b->registryIndex_;
    bodies_[i] = bodies_.back();
    bodies_[i]->registryIndex_ = i;
    bodies_.pop_back();
    freeAt_[static_cast<size_t>(i)] = freeAt_.back();
    freeAt_.pop_back();
    b->registryIndex_ = -1;
    DropMirror(b, b->mirrorSlot_);
    b->mirrorSlot_ = -1;
    // A body freed with its object takes the colliders below it along.
    if (b->alive()) {
        b->transform()->AddMirrors(-1);
        ForgetBodiesBelow(b->transform());
    }
}

// Takes a collider out of Bullet, wherever it is.
void World::RemoveFromBullet(Collider* c) {
    if (c->object_) {
        if (built()) dyn()->removeCollisionObject(c->object_);
        delete c->object_;
        c->object_ = nullptr;
    }
    if (Rigidbody* b = c->body_) {
        if (c->inCompound_) {
            auto& s = b->solids_;
            s.erase(std::remove(s.begin(), s.end(), c), s.end());
            // Rebuild the compound at once so the shape is gone from the world now.
            RebuildBody(b);
        }
        auto& r = b->riders_;
        r.erase(std::remove(r.begin(), r.end(), c), r.end());
    }
    c->inCompound_ = false;
    c->body_ = nullptr;
}

Rigidbody* World::FindBody(const Collider* c) const {
    for (const Transform* t = c->transform(); t; t = t->parent())
        for (auto& comp : t->gameObject->components())
            if (comp->systemTag == kBodyTag) {
                auto* rb = static_cast<Rigidbody*>(comp.get());
                if (rb->alive() && rb->registered_) return rb;
            }
    return nullptr;
}

// A body came or went at `t`: the colliders on it and below it look again
// for the body they move with. Nobody else needs to.
void World::ForgetBodiesBelow(Transform* t) {
    if (!t) return;
    for (auto& comp : t->gameObject->components())
        if (comp->systemTag == kColliderTag) {
            auto* c = static_cast<Collider*>(comp.get());
            c->bodyUnknown_ = true;
            if (c->registered_) MarkCollider(c);
        }
    for (Transform* ch : t->children()) ForgetBodiesBelow(ch);
}

void World::MarkCollider(Collider* c) {
    if (c->pendingIndex_ >= 0) return;
    c->pendingIndex_ = static_cast<int>(pendingColliders_.size());
    pendingColliders_.push_back(c);
}

void World::MarkBody(Rigidbody* b) {
    if (b->pendingIndex_ >= 0) return;
    b->pendingIndex_ = static_cast<int>(pendingBodies_.size());
    pendingBodies_.push_back(b);
}

void World::DropPending(Collider* c) {
    if (c->pendingIndex_ >= 0) pendingColliders_[c->pendingIndex_] = nullptr;
    c->pendingIndex_ = -1;
}

void World::DropPending(Rigidbody* b) {
    if (b->pendingIndex_ >= 0) pendingBodies_[b->pendingIndex_] = nullptr;
    b->pendingIndex_ = -1;
}

void World::Clear() {
    for (Collider* c : std::vector<Collider*>(colliders_)) Unregister(c);
    for (Rigidbody* b : std::vector<Rigidbody*>(bodies_)) Unregister(b);
    for (ConstantForce* cf : constantForces_) cf->registered_ = false;
    constantForces_.clear();
    previous_.clear();
    for (Collider* c : pendingColliders_)
        if (c) c->pendingIndex_ = -1;
    for (Rigidbody* b : pendingBodies_)
        if (b) b->pendingIndex_ = -1;
    pendingColliders_.clear();
    pendingBodies_.clear();
    mirrorSlots_.clear();
    freeMirrorSlots_.clear();
    freeAt_.clear();
    freeDone_.clear();
    freeIndex_.clear();
    freeCount_ = 0;
    freeStepping_ = true;
    stepMs_ = queryMs_ = 0;
    queries_ = 0;
    lastSyncColliders_ = 0;
    Transform::ClearMoved();
    Teardown();
    ResetMatrix();
    matrixDirty_ = false;
    gravity = kDefaultGravity;
}

bool World::Resettle() {
    // Joints tie bodies to Bullet objects this cannot carry over.
    if (built() && dyn()->getNumConstraints() > 0) return false;
    // An empty world has no history worth a rebuild.
    if (colliders_.empty() && bodies_.empty()) return true;
    std::vector<Collider*> colliders(colliders_);
    std::vector<Rigidbody*> bodies(bodies_);
    // Touches in progress go on: nothing enters again.
    auto touching = previous_;
    for (Collider* c : colliders) Unregister(c);
    for (Rigidbody* b : bodies) Unregister(b);
    previous_ = std::move(touching);
    Teardown();
    stepNumber_ = 1;
    // Back in creation order: the registry's own order follows what was
    // removed on the way, and Bullet's pairs follow the order of insertion.
    auto byId = [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); };
    std::sort(colliders.begin(), colliders.end(), byId);
    std::sort(bodies.begin(), bodies.end(), byId);
    for (Rigidbody* b : bodies) {
        Register(b);
        b->body_->setLinearVelocity(btVector3(0, 0, 0));
        b->body_->setAngularVelocity(btVector3(0, 0, 0));
        b->body_->setDeactivationTime(0);
        b->body_->forceActivationState(ACTIVE_TAG);
    }
    for (Collider* c : colliders) Register(c);
    Sync(false);
    return true;
}

}  // namespace physics_detail
}  // namespace engine
