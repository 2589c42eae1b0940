// Syncing the physics world with the scene before a step or a query: only
// the colliders and bodies that moved, changed or came in are looked at, and
// each is put into Bullet as its fields now say.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/parallel.h"
#include "engine/core/prefetch.h"
#include "engine/physics/world.h"

namespace engine {
namespace physics_detail {

btTransform World::ColliderWorld(const Collider* c) const {
    Transform* t = c->transform();
    Quaternion r = t->rotation();
    Vector3 p = t->position() + r * Vector3::Scale(c->center_, t->lossyScale());
    return btTransform(ToBt(r), ToBt(p));
}

btTransform World::RelativeToBody(const Collider* c, const Rigidbody* b) const {
    Transform* bt = b->transform();
    btTransform bodyWorld(ToBt(bt->rotation()), ToBt(bt->position()));
    return bodyWorld.inverse() * ColliderWorld(c);
}

// Puts a collider with a valid shape into Bullet: into its body's compound, or
// as its own object.
void World::PlaceCollider(Collider* c, Rigidbody* body) {
    c->body_ = body;
    c->builtTrigger_ = c->isTrigger_;
    c->builtLayer_ = c->gameObject->layer();
    c->builtCenter_ = c->center_;
    if (body && !c->isTrigger_) {
        c->inCompound_ = true;
        body->solids_.push_back(c);
        body->compoundDirty_ = true;
        MarkBody(body);
        return;
    }
    auto* o = new btCollisionObject();
    o->setCollisionShape(c->shape_);
    o->setUserPointer(c);
    o->setUserIndex(kTagCollider);
    int kind = kStatic;
    if (body) kind = body->isKinematic ? kKinematic : kDynamic;
    o->setUserIndex2(kind);
    o->setUserIndex3(c->builtLayer_);
    o->setWorldTransform(ColliderWorld(c));
    int flags = c->isTrigger_ ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
    if (kind == kStatic) {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
        // Asleep: Bullet leaves its box alone; we refresh it when it moves.
        o->setActivationState(ISLAND_SLEEPING);
    } else {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        o->setActivationState(DISABLE_DEACTIVATION);
        body->riders_.push_back(c);
    }
    o->setCollisionFlags(flags);
    c->object_ = o;
    dyn()->addCollisionObject(o, LayerBit(c->builtLayer_), kAnyGroupMask);
    c->movedStep_ = stepNumber_;
}

// Flags every collider and body on or below a moved transform; the sync then
// walks the parent chains of those alone.
void World::MarkMoved() {
    // The moved transforms lie all over the heap: fetch a few ahead, then
    // their slots, then what the slots name.
    const std::vector<Transform*>& moved = Transform::Moved();
    const size_t n = moved.size();
    const size_t slots = mirrorSlots_.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + 8 < n && moved[i + 8]) __builtin_prefetch(moved[i + 8]);
        if (i + 4 < n && moved[i + 4]) {
            int32_t s = moved[i + 4]->mirrorSlot();
            if (s >= 0 && static_cast<size_t>(s) < slots) __builtin_prefetch(&mirrorSlots_[s]);
        }
        if (i + 2 < n && moved[i + 2]) {
            int32_t s = moved[i + 2]->mirrorSlot();
            if (s >= 0 && static_cast<size_t>(s) < slots && mirrorSlots_[s].count > 0)
                __builtin_prefetch(mirrorSlots_[s].inline_[0]);
        }
        if (Transform* t = moved[i]) MarkPoseBelow(t);
    }
    Transform::ClearMoved();
}

void World::MarkPoseBelow(Transform* t) {
    if (t->mirrorsBelow() <= 0) return;
    int own = 0;  // mirrors on this object itself
    if (const MirrorSlot* on = MirrorsOn(t))
        for (uint32_t i = 0; i < on->count; ++i) {
            Component* comp = on->at(i);
            if (comp->systemTag == kColliderTag) {
                auto* c = static_cast<Collider*>(comp);
                c->poseDirty_ = true;
                MarkCollider(c);
            } else {
                auto* b = static_cast<Rigidbody*>(comp);
                b->poseDirty_ = true;
                MarkBody(b);
            }
            ++own;
        }
    // A unit's collider sits on its root above a whole model: when every
    // mirror of the tree is here, its children need no visit.
    if (own >= t->mirrorsBelow()) return;
    for (Transform* ch : t->children()) MarkPoseBelow(ch);
}

// What a battle's sync mostly does: a collider in an object of its own,
// nothing about it changed but its pose, its scale and chain of parents as
// they were. False, with nothing changed, when the whole sync is needed.
bool World::MoveOnly(Collider* c, const PoseReading* pose) {
    if (c->fieldsDirty_ || c->bodyUnknown_ || !c->shapeValid_ || !c->object_ || !c->poseDirty_) return false;
    Transform* t = c->transform();
    const uint64_t sig = pose ? pose->sig : PoseSignature(t);
    if (sig != c->poseSig_) {
        const Vector3 absScale = pose ? pose->absScale : Abs(t->lossyScale());
        if (!(absScale == c->absScale_) || ChainSignature(t) != c->chainSig_) return false;
    }
    c->poseDirty_ = false;
    ++lastSyncPoses_;
    if (sig == c->poseSig_) return true;
    c->poseSig_ = sig;
    c->object_->setWorldTransform(pose ? pose->world : ColliderWorld(c));
    dyn()->updateSingleAabb(c->object_);
    c->movedStep_ = stepNumber_;
    return true;
}

void World::SyncCollider(Collider* c, const PoseReading* pose) {
    if (MoveOnly(c, pose)) return;
    c->fieldsDirty_ = false;  // all of it is looked at below
    Transform* t = c->transform();
    uint64_t sig = c->poseSig_;
    if (c->poseDirty_) {
        sig = pose ? pose->sig : PoseSignature(t);
        c->poseDirty_ = false;
        ++lastSyncPoses_;
    }
    bool poseChanged = sig != c->poseSig_;
    if (poseChanged) c->absScale_ = pose ? pose->absScale : Abs(t->lossyScale());
    bool ok = true;
    Collider::ShapeKey key = c->ComputeKey(c->absScale_, ok);
    ok = ok && Finite(c->center_);
    if (!ok) {
        if (!c->invalidLogged_) {
            Debug::LogWarning("Collider on '" + c->name() +
                              "' has a zero, negative or invalid size and takes no part in physics");
            c->invalidLogged_ = true;
        }
        if (c->shapeValid_ || c->object_ || c->inCompound_) RemoveFromBullet(c);
        c->shapeValid_ = false;
        c->poseSig_ = sig;
        return;
    }
    c->invalidLogged_ = false;

    Rigidbody* body = c->body_;
    if (poseChanged || c->bodyUnknown_ || !c->shapeValid_) {
        // A move does not change the body; a new parent chain may.
        uint64_t chain = ChainSignature(t);
        if (chain != c->chainSig_ || c->bodyUnknown_ || !c->shapeValid_) body = FindBody(c);
        c->chainSig_ = chain;
        c->bodyUnknown_ = false;
    }
    bool placed = c->object_ || c->inCompound_;
    bool rebuild = !placed || !c->shapeValid_ || key != c->key_ || body != c->body_ ||
                   c->isTrigger_ != c->builtTrigger_ || c->gameObject->layer() != c->builtLayer_ ||
                   !(c->center_ == c->builtCenter_);
    if (rebuild) {
        if (placed) RemoveFromBullet(c);
        if (key != c->key_ || !c->shape_) {
            ReleaseShape(c);
            c->shape_ = TakeShape(c, key);
            c->key_ = key;
        }
        c->shapeValid_ = true;
        PlaceCollider(c, body);
        c->poseSig_ = sig;
        return;
    }
    if (!poseChanged) return;
    c->poseSig_ = sig;
    if (c->object_) {
        c->object_->setWorldTransform(pose ? pose->world : ColliderWorld(c));
        dyn()->updateSingleAabb(c->object_);
        c->movedStep_ = stepNumber_;
    } else if (c->inCompound_ && c->gameObject != body->gameObject && !body->compoundDirty_) {
        // A part below the body may have moved relative to it.
        auto& s = body->solids_;
        int index = static_cast<int>(std::find(s.begin(), s.end(), c) - s.begin());
        if (index < body->compound_->getNumChildShapes()) {
            btTransform rel = RelativeToBody(c, body);
            const btTransform& was = body->compound_->getChildTransform(index);
            if ((rel.getOrigin() - was.getOrigin()).length2() > 1e-8f ||
                std::fabs(std::fabs(rel.getRotation().dot(was.getRotation())) - 1.0f) > 1e-6f) {
                body->compoundDirty_ = true;
                MarkBody(body);
            }
        }
    }
}

namespace {
// A key's box (1), sphere (2) or capsule (3) along its axis.
btCollisionShape* MakeShape(int type, float a, float b, float c, int dir) {
    switch (type) {
        case 1:
            return new btBoxShape(btVector3(a, b, c));
        case 2:
            return new btSphereShape(a);
        default:
            if (dir == 0) return new btCapsuleShapeX(a, b);
            if (dir == 2) return new btCapsuleShapeZ(a, b);
            return new btCapsuleShape(a, b);
    }
}
}  // namespace

btCollisionShape* World::TakeShape(Collider* c, const Collider::ShapeKey& key) {
    if (key.type == 4) {
        // Made by the collider from its own data (a height field).
        btCollisionShape* own = c->CreateShape(key);
        own->setUserPointer(c);
        c->sharedShape_ = false;
        return own;
    }
    SharedShape& s = sharedShapes_[Tuple(key)];
    if (!s.shape) s.shape = MakeShape(key.type, key.a, key.b, key.c, key.dir);
    ++s.users;
    c->sharedShape_ = true;
    return s.shape;
}

void World::ReleaseShape(Collider* c) {
    btCollisionShape* shape = c->shape_;
    c->shape_ = nullptr;
    if (!shape) return;
    if (!c->sharedShape_) {
        delete shape;
        return;
    }
    c->sharedShape_ = false;
    auto it = sharedShapes_.find(Tuple(c->key_));
    if (it == sharedShapes_.end() || it->second.shape != shape) return;
    if (--it->second.users > 0) return;
    delete it->second.shape;
    sharedShapes_.erase(it);
}

// Rebuilds the body's compound and mass properties and (re)enters it into the
// world. Removing and adding again drops stale pairs and cached contacts.
void World::RebuildBody(Rigidbody* b) {
    btDiscreteDynamicsWorld* w = dyn();
    if (b->inWorld_) w->removeRigidBody(b->body_);
    b->inWorld_ = false;
    MarkFree(b, false);
    if (!b->registered_) return;
    while (b->compound_->getNumChildShapes() > 0) b->compound_->removeChildShapeByIndex(0);
    float minExtent = 0;
    for (Collider* c : b->solids_) {
        b->compound_->addChildShape(RelativeToBody(c, b), c->shape_);
        float e = c->key_.a;
        if (c->key_.type == 1) e = std::min({c->key_.a, c->key_.b, c->key_.c});
        minExtent = minExtent == 0 ? e : std::min(minExtent, e);
    }
    for (Collider* c : b->riders_) {
        float e = c->key_.type == 1 ? std::min({c->key_.a, c->key_.b, c->key_.c}) : c->key_.a;
        minExtent = minExtent == 0 ? e : std::min(minExtent, e);
    }
    b->minExtent_ = minExtent;
    b->solidCount_ = static_cast<int>(b->solids_.size());
    btRigidBody* rb = b->body_;
    // One shape at the body's origin is used as it is: Bullet's swept test for
    // fast bodies only works on convex shapes, not on compounds.
    b->direct_ = b->solids_.size() == 1 &&
                 b->compound_->getChildTransform(0).getOrigin().length2() < 1e-12f &&
                 std::fabs(b->compound_->getChildTransform(0).getRotation().w()) > 1.0f - 1e-6f;
    if (b->solids_.empty())
        rb->setCollisionShape(b->empty_);
    else if (b->direct_)
        rb->setCollisionShape(b->solids_[0]->shape_);
    else
        rb->setCollisionShape(b->compound_);
    // A kinematic body reads its pose from the motion state: start it where the
    // body is now.
    b->motion_->m_graphicsWorldTrans = rb->getWorldTransform();
    rb->setInterpolationWorldTransform(rb->getWorldTransform());

    float mass = b->mass;
    if (!(mass > 0) || !std::isfinite(mass)) {
        if (!b->massLogged_) {
            Debug::LogWarning("Rigidbody on '" + b->name() + "' has an invalid mass; using 1");
            b->massLogged_ = true;
        }
        mass = 1.0f;
    }
    b->builtMass_ = b->mass;
    b->builtKinematic_ = b->isKinematic;
    int flags = rb->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT);
    if (b->isKinematic) {
        rb->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        rb->setMassProps(0, btVector3(0, 0, 0));
        rb->setLinearVelocity(btVector3(0, 0, 0));
        rb->setAngularVelocity(btVector3(0, 0, 0));
        rb->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        rb->setCollisionFlags(flags);
        btVector3 inertia(0, 0, 0);
        if (b->direct_)
            b->solids_[0]->shape_->calculateLocalInertia(mass, inertia);
        else if (!b->solids_.empty())
            b->compound_->calculateLocalInertia(mass, inertia);
        rb->setMassProps(mass, inertia);
        rb->updateInertiaTensor();
        rb->forceActivationState(ACTIVE_TAG);
        rb->setDeactivationTime(0);
        // Small fast bodies (projectiles) are swept so they cannot pass through
        // thin solid shapes in one step.
        if (minExtent > 0) {
            rb->setCcdMotionThreshold(minExtent * 0.5f);
            rb->setCcdSweptSphereRadius(minExtent * 0.8f);
        }
    }
    rb->setUserIndex2(b->solids_.empty() ? kNoShape : (b->isKinematic ? kKinematic : kDynamic));
    b->builtLayer_ = b->gameObject->layer();
    rb->setUserIndex3(b->builtLayer_);
    b->builtGravity_ = !b->useGravity;  // force a gravity update below
    b->builtDrag_ = b->builtAngularDrag_ = -1;
    w->addRigidBody(b->body_, GroupOf(b), kAnyGroupMask);
    b->inWorld_ = true;
    b->compoundDirty_ = false;
    // Riders share the body's kind; a change of kind re-enters them too.
    Kind riderKind = b->isKinematic ? kKinematic : kDynamic;
    for (Collider* c : b->riders_)
        if (c->object_ && KindOf(c->object_) != riderKind) {
            w->removeCollisionObject(c->object_);
            c->object_->setUserIndex2(riderKind);
            w->addCollisionObject(c->object_, LayerBit(c->builtLayer_), kAnyGroupMask);
        }
}

// The body's own layer and those of its solid parts.
int World::GroupOf(const Rigidbody* b) {
    int group = LayerBit(b->builtLayer_);
    for (const Collider* c : b->solids_) group |= LayerBit(c->builtLayer_);
    return group;
}

void World::SyncBody(Rigidbody* b, bool forStep) {
    // A query needs a body's new shape or pose; a layer change only matters to
    // the pairs of the next step. Unmoved, unchanged bodies cost a query nothing.
    if (!forStep && !b->compoundDirty_ && !b->poseDirty_) return;
    Transform* t = b->transform();
    if (b->compoundDirty_ || b->gameObject->layer() != b->builtLayer_ ||
        (forStep && (b->isKinematic != b->builtKinematic_ || !Same(b->mass, b->builtMass_))))
        RebuildBody(b);
    if (!forStep) {
        // Queries only need the pose.
        SyncBodyPose(b, t);
        return;
    }
    btRigidBody* rb = b->body_;
    if (b->useGravity != b->builtGravity_ || !(gravity == b->builtGravityVec_)) {
        Vector3 g = b->useGravity && Finite(gravity) ? gravity : Vector3::zero();
        rb->setGravity(ToBt(g));
        b->builtGravity_ = b->useGravity;
        b->builtGravityVec_ = gravity;
    }
    if (!Same(b->drag, b->builtDrag_) || !Same(b->angularDrag, b->builtAngularDrag_)) {
        // Per-second drag as Bullet's damping: v *= (1 - d)^dt ~ exp(-drag * dt).
        auto damping = [](float drag) {
            if (!(drag > 0) || !std::isfinite(drag)) return 0.0f;
            return 1.0f - std::exp(-drag);
        };
        rb->setDamping(damping(b->drag), damping(b->angularDrag));
        b->builtDrag_ = b->drag;
        b->builtAngularDrag_ = b->angularDrag;
    }
    SyncBodyPose(b, t);
    if (b->isKinematic && (b->hasMove_ || b->hasMoveRot_)) {
        btTransform tr = b->motion_->m_graphicsWorldTrans;
        if (b->hasMove_) tr.setOrigin(ToBt(b->movePos_));
        if (b->hasMoveRot_) tr.setRotation(ToBt(b->moveRot_));
        b->motion_->m_graphicsWorldTrans = tr;
    }
}

void World::SyncBodyPose(Rigidbody* b, Transform* t) {
    if (!b->poseDirty_) return;
    b->poseDirty_ = false;
    ++lastSyncPoses_;
    btRigidBody* rb = b->body_;
    uint64_t sig = PoseSignature(t);
    if (sig != b->poseSig_) {
        // Moved through its Transform: follow it (kinematic) or jump there.
        btTransform tr(ToBt(t->rotation()), ToBt(t->position()));
        b->motion_->m_graphicsWorldTrans = tr;
        rb->setWorldTransform(tr);
        if (!b->isKinematic) {
            rb->setInterpolationWorldTransform(tr);
            rb->activate(true);
        }
        if (b->inWorld_) dyn()->updateSingleAabb(rb);
        b->poseSig_ = sig;
    }
}

void World::ReAddAll() {
    btDiscreteDynamicsWorld* w = dyn();
    for (Rigidbody* b : bodies_) {
        b->compoundDirty_ = true;
        MarkBody(b);
    }
    for (Collider* c : colliders_)
        if (c->object_) {
            w->removeCollisionObject(c->object_);
            w->addCollisionObject(c->object_, LayerBit(c->builtLayer_), kAnyGroupMask);
        }
}

void World::Sync(bool forStep) {
    if (colliders_.empty() && bodies_.empty() && !built()) return;
    // A query in a frame where nothing moved or changed since the last sync
    // (most of a frame's queries) has nothing to hand to Bullet.
    if (!forStep && !matrixDirty_ && built() && pendingColliders_.empty() && pendingBodies_.empty() &&
        Transform::Moved().empty()) {
        lastSyncPoses_ = 0;
        lastSyncColliders_ = 0;
        return;
    }
    dyn();
    if (matrixDirty_) {
        ReAddAll();
        matrixDirty_ = false;
    }
    MarkMoved();
    lastSyncPoses_ = 0;
    // Colliders first (they fill the bodies' compounds), then the bodies. Only
    // what moved or changed is looked at; a step also compares every body's
    // plain fields.
    SyncPendingColliders();
    SyncPendingBodies(forStep);
}

void World::SyncPendingColliders() {
    // In registry order, as a pass over all of them would take them: the
    // order of Bullet's pairs, and so the results, depend on it.
    colliderOrder_.clear();
    // A battle moves a good share of all colliders each step: marking them by
    // registry index and reading the marks in order costs less than sorting.
    // Few pending (a query after a small change) are sorted.
    bool scan = pendingColliders_.size() * 8 >= colliders_.size();
    for (Collider* c : pendingColliders_)
        if (c && c->registryIndex_ < 0) scan = false;
    if (scan) {
        pendingAt_.resize(colliders_.size());
        for (Collider* c : pendingColliders_)
            if (c) {
                c->pendingIndex_ = -1;
                pendingAt_[static_cast<size_t>(c->registryIndex_)] = 1;
            }
        for (size_t i = 0; i < colliders_.size(); ++i)
            if (pendingAt_[i]) {
                pendingAt_[i] = 0;
                colliderOrder_.push_back({static_cast<int>(i), colliders_[i]});
            }
    } else {
        for (Collider* c : pendingColliders_)
            if (c) {
                c->pendingIndex_ = -1;
                colliderOrder_.push_back({c->registryIndex_, c});
            }
        std::sort(colliderOrder_.begin(), colliderOrder_.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    pendingColliders_.clear();
    ReadPoses();
    const PoseReading* poses = poses_.empty() ? nullptr : poses_.data();
    // The colliders lie all over the heap and a battle moves thousands of them
    // each step: fetch the next ones' memory while this one is synced.
    const size_t n = colliderOrder_.size();
    // A moved collider's Bullet object is written at both ends (its pose near
    // the start, its revision count near the end).
    constexpr size_t kObjectLines = (sizeof(btCollisionObject) + kCacheLine - 1) / kCacheLine;
    for (size_t i = 0; i < n; ++i) {
        if (i + 8 < n) __builtin_prefetch(colliderOrder_[i + 8].second);
        if (i + 4 < n) {
            const Collider* ahead = colliderOrder_[i + 4].second;
            __builtin_prefetch(ahead->gameObject);
            if (ahead->object_) PrefetchLines(ahead->object_, kObjectLines);
        }
        if (i + 2 < n) {
            // Then the tree's record of its box, which the move rewrites.
            const Collider* ahead = colliderOrder_[i + 2].second;
            __builtin_prefetch(ahead->gameObject->transform);
            if (ahead->object_)
                if (const auto* proxy =
                        static_cast<const btDbvtProxy*>(ahead->object_->getBroadphaseHandle())) {
                    PrefetchLines(proxy, 2);
                    __builtin_prefetch(proxy->leaf);
                }
        }
        SyncCollider(colliderOrder_[i].second, poses ? &poses[i] : nullptr);
    }
    lastSyncColliders_ = static_cast<int>(colliderOrder_.size());
}

// Reads the transforms of many moved colliders on every thread: each reading
// depends on its own collider alone and nothing is written to the scene or to
// Bullet, so the results are the same with any number of threads. With one
// thread the sync reads each pose as it goes.
void World::ReadPoses() {
    poses_.clear();
    const size_t n = colliderOrder_.size();
    constexpr size_t kGrain = 256;
    if (Parallel::ThreadCount() <= 1 || n < 2 * kGrain) return;
    poses_.resize(n);
    Parallel::For(
        n,
        [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                const Collider* c = colliderOrder_[i].second;
                if (!c->poseDirty_) continue;
                const Transform* t = c->transform();
                poses_[i].sig = PoseSignature(t);
                poses_[i].absScale = Abs(t->lossyScale());
                poses_[i].world = ColliderWorld(c);
            }
        },
        kGrain);
}

void World::SyncPendingBodies(bool forStep) {
    if (forStep) {
        for (Rigidbody* b : pendingBodies_)
            if (b) b->pendingIndex_ = -1;
        pendingBodies_.clear();
        // A free body is synced in the step's pass over it, which reads it anyway.
        for (size_t i = 0; i < bodies_.size(); ++i)
            if (!freeAt_[i]) SyncBody(bodies_[i], true);
        return;
    }
    bodyOrder_.clear();
    for (Rigidbody* b : pendingBodies_)
        if (b) {
            b->pendingIndex_ = -1;
            bodyOrder_.push_back({b->registryIndex_, b});
        }
    pendingBodies_.clear();
    std::sort(bodyOrder_.begin(), bodyOrder_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : bodyOrder_) SyncBody(entry.second, false);
}

}  // namespace physics_detail
}  // namespace engine
