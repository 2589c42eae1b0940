// One fixed step of the physics world: forces and moves handed to Bullet,
// the shapeless bodies stepped here (on every core when there are many),
// Bullet's own step, and the new poses written back to the transforms.
#include <atomic>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "engine/core/parallel.h"
#include "engine/core/prefetch.h"
#include "engine/physics/world.h"

namespace engine {
namespace physics_detail {

void World::ApplyPending(Rigidbody* b, float dt) {
    btRigidBody* rb = b->body_;
    bool any = false;
    auto nonzero = [&](Vector3 v) {
        bool nz = !(v == Vector3::zero()) && Finite(v);
        any = any || nz;
        return nz;
    };
    if (!b->isKinematic) {
        if (b->hasMove_ || b->hasMoveRot_) {
            btTransform tr = rb->getWorldTransform();
            if (b->hasMove_) tr.setOrigin(ToBt(b->movePos_));
            if (b->hasMoveRot_) tr.setRotation(ToBt(b->moveRot_));
            rb->setWorldTransform(tr);
            rb->setInterpolationWorldTransform(tr);
            any = true;
        }
        float m = 1.0f / std::max(rb->getInvMass(), 1e-30f);
        if (nonzero(b->force_) || nonzero(b->accel_)) rb->applyCentralForce(ToBt(b->force_ + b->accel_ * m));
        if (nonzero(b->impulse_) || nonzero(b->deltaV_))
            rb->setLinearVelocity(rb->getLinearVelocity() +
                                  ToBt(b->impulse_ * rb->getInvMass() + b->deltaV_));
        if (nonzero(b->torque_)) rb->applyTorque(ToBt(b->torque_));
        if (nonzero(b->angImpulse_)) rb->applyTorqueImpulse(ToBt(b->angImpulse_));
        if (nonzero(b->angAccel_) || nonzero(b->deltaW_))
            rb->setAngularVelocity(rb->getAngularVelocity() + ToBt(b->angAccel_ * dt + b->deltaW_));
        if (any) rb->activate(true);
    }
    b->force_ = b->accel_ = b->impulse_ = b->deltaV_ = Vector3::zero();
    b->torque_ = b->angAccel_ = b->angImpulse_ = b->deltaW_ = Vector3::zero();
    b->hasMove_ = b->hasMoveRot_ = false;
}

// Applies what is pending on a body and notes where its step starts, for the
// sweep of fast bodies and the relative velocity of contacts.
void World::BeginStep(Rigidbody* b, float dt) {
    ApplyPending(b, dt);
    const btTransform& tr = b->body_->getWorldTransform();
    b->stepStartPos_ = FromBt(tr.getOrigin());
    if (b->minExtent_ > 0) b->stepStartRot_ = FromBt(tr.getRotation());  // only swept bodies need it
    b->preStepVelocity_ = FromBt(b->body_->getLinearVelocity());
}

// Whether Bullet would step this body alone, touching nothing, this step: a
// dynamic body without a shape or a rider (the filter keeps it out of every
// pair), awake so its lone island is solved, and not turning, so no torque or
// spin term of the solver moves it (a shapeless body has no inertia to turn).
bool World::CanStepFree(const Rigidbody* b) const {
    if (!freeStepping_ || !b->registered_ || b->isKinematic || b->builtKinematic_) return false;
    if (!b->solids_.empty() || !b->riders_.empty() || b->compoundDirty_) return false;
    const btRigidBody* rb = b->body_;
    int state = rb->getActivationState();
    if (state != ACTIVE_TAG && state != DISABLE_DEACTIVATION) return false;
    return rb->getAngularVelocity().isZero() && rb->getInvInertiaDiagLocal().isZero() &&
           rb->getNumConstraintRefs() == 0;
}

// Takes a body out of Bullet to be stepped here, or hands it back. Its state
// (pose, velocities, forces, sleep timer) lives in the btRigidBody throughout.
void World::SetFree(Rigidbody* b, bool free) {
    btDiscreteDynamicsWorld* w = dyn();
    if (free) {
        if (b->inWorld_) w->removeRigidBody(b->body_);
        b->inWorld_ = false;
        MarkFree(b, true);
        return;
    }
    // Its own gravity stays: the body carries BT_DISABLE_WORLD_GRAVITY.
    w->addRigidBody(b->body_, GroupOf(b), kAnyGroupMask);
    b->inWorld_ = true;
    MarkFree(b, false);
}

// One of Bullet's steps for a lone awake body with no contacts, in its order
// and with its arithmetic, so the motion is the same to the bit: gravity is
// added, velocity damped, the forces integrated as the solver does, the pose
// integrated, the sleep timer kept, the forces cleared. The motion state is
// left alone: only kinematic bodies are read through it.
void World::StepFree(Rigidbody* b, float dt) {
    btRigidBody* rb = b->body_;
    rb->applyGravity();
    rb->applyDamping(dt);
    rb->setLinearVelocity(rb->getLinearVelocity() + rb->getTotalForce() * rb->getInvMass() * dt);
    rb->setHitFraction(1);
    btTransform next;
    rb->predictIntegratedTransform(dt, next);
    rb->proceedToTransform(next);
    rb->updateDeactivation(dt);
    if (rb->wantsSleeping()) {
        if (rb->getActivationState() == ACTIVE_TAG) rb->setActivationState(WANTS_DEACTIVATION);
    } else if (rb->getActivationState() != DISABLE_DEACTIVATION) {
        rb->setActivationState(ACTIVE_TAG);
    }
    rb->clearForces();
}

// The free bodies' steps on every core, for those whose step reads and writes
// nothing but their own body and their own transform tree: nothing to rebuild
// or re-read from the scene, and a transform at the root of its tree with no
// other part of the world below it. The rest, and handing a body back to
// Bullet, are left to the pass in order; each body comes out the same either
// way. False when there are too few to share out.
bool World::StepFreeOnEveryCore(float dt) {
    constexpr size_t kGrain = 256;
    freeIndex_.clear();
    if (Parallel::ThreadCount() <= 1) return false;
    for (size_t i = 0; i < freeAt_.size(); ++i)
        if (freeAt_[i]) freeIndex_.push_back(static_cast<uint32_t>(i));
    if (freeIndex_.size() < 2 * kGrain) return false;
    freeDone_.assign(bodies_.size(), kLeft);
    std::atomic<int> stepped{0};
    Parallel::For(
        freeIndex_.size(),
        [&](size_t begin, size_t end) {
            int mine = 0;
            for (size_t k = begin; k < end; ++k) {
                const size_t i = freeIndex_[k];
                if (k + 4 < end) {
                    const Rigidbody* ahead = bodies_[freeIndex_[k + 4]];
                    __builtin_prefetch(ahead);
                    __builtin_prefetch(&ahead->force_);
                }
                Rigidbody* b = bodies_[i];
                Transform* t = b->transform();
                if (b->compoundDirty_ || b->poseDirty_ || b->gameObject->layer() != b->builtLayer_ ||
                    b->isKinematic != b->builtKinematic_ || !Same(b->mass, b->builtMass_) || t->parent() ||
                    t->mirrorsBelow() != 1)
                    continue;
                SyncBody(b, true);  // the fields alone: nothing above calls for more
                BeginStep(b, dt);
                if (!CanStepFree(b)) {
                    freeDone_[i] = kHandBack;
                    continue;
                }
                StepFree(b, dt);
                if (b->body_->isActive()) {
                    const btTransform& tr = b->body_->getWorldTransform();
                    t->SetRootPoseQuietly(FromBt(tr.getOrigin()), FromBt(tr.getRotation()));
                    b->poseSig_ = PoseSignature(t);
                }
                freeDone_[i] = kStepped;
                ++mine;
            }
            stepped += mine;
        },
        kGrain);
    freeCount_ = stepped.load();
    Transform::NoteChanges(static_cast<uint64_t>(freeCount_));
    return true;
}

void World::WakeBodiesTouchingMoved() {
    // Over the pairs, not the manifolds: a sleeping body gets no manifold with
    // what walks up to it, and whether an old one is still around is history.
    btOverlappingPairCache* cache = broadphase()->getOverlappingPairCache();
    const int n = cache->getNumOverlappingPairs();
    btBroadphasePair* pairs = cache->getOverlappingPairArrayPtr();
    auto moved = [&](const btCollisionObject* o) {
        return o->getUserIndex() == kTagCollider &&
               static_cast<Collider*>(o->getUserPointer())->movedStep_ == stepNumber_;
    };
    for (int i = 0; i < n; ++i) {
        auto* a = static_cast<btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
        auto* b = static_cast<btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
        if (!a || !b) continue;
        // The pair may outlive the overlap (Bullet drops pairs lazily), so the
        // boxes decide: a body wakes only when something moved against it.
        if ((moved(a) || moved(b)) && BoxesTouch(a, b)) {
            a->activate();
            b->activate();
        }
    }
    ++stepNumber_;  // what moved before this step counts as unmoved from now on
}

// Free bodies wrote theirs as they stepped, and carry no riders.
void World::WriteBack() {
    for (size_t i = 0; i < bodies_.size(); ++i) {
        if (freeAt_[i]) continue;
        WriteBody(bodies_[i]);
        // Riders follow their bodies' new poses before anyone looks.
        for (Collider* c : bodies_[i]->riders_) {
            c->poseSig_ = 0;
            c->poseDirty_ = true;
            MarkCollider(c);
        }
    }
}

void World::WriteBody(Rigidbody* b) {
    if (!b->inWorld_ && !b->free_) return;
    btRigidBody* rb = b->body_;
    bool write = b->isKinematic ? false : rb->isActive();
    const btTransform& tr = b->isKinematic ? b->motion_->m_graphicsWorldTrans : rb->getWorldTransform();
    if (b->isKinematic) {
        // A kinematic body only changes pose through MovePosition/MoveRotation.
        Transform* t = b->transform();
        write = !(FromBt(tr.getOrigin()) == t->position());
        if (!write) {
            Quaternion q = FromBt(tr.getRotation());
            write = std::fabs(Quaternion::Dot(q, t->rotation())) < 1.0f - 1e-6f;
        }
    }
    if (!write) return;
    Transform* t = b->transform();
    bool listed = t->listedAsMoved();
    t->SetPositionAndRotation(FromBt(tr.getOrigin()), FromBt(tr.getRotation()));
    b->poseSig_ = PoseSignature(t);
    // With nothing else of the world on or below it, the next sync has
    // nothing to learn from this write (a sinking dead unit, every step).
    if (!listed && t->mirrorsBelow() == 1) t->UnlistMoved();
}

void World::Step(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    auto start = std::chrono::steady_clock::now();
    StepTimed(dt);
    stepMs_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void World::StepTimed(float dt) {
    Sync(true);
    if (!built()) return;
    // The pushed bodies (a battle's sinking dead) lie all over the heap, and
    // this and the pass below are all that reads most of them each step: ask
    // for their memory a few entries ahead.
    const size_t forces = constantForces_.size();
    for (size_t i = 0; i < forces; ++i) {
        if (i + 8 < forces) __builtin_prefetch(constantForces_[i + 8]);
        if (i + 4 < forces) {
            const ConstantForce* ahead = constantForces_[i + 4];
            __builtin_prefetch(ahead->gameObject);
            if (const Rigidbody* r = ahead->body_.get()) {
                __builtin_prefetch(&r->registered_);
                __builtin_prefetch(&r->force_);
            }
        }
        ConstantForce* cf = constantForces_[i];
        if (!cf->isActiveAndEnabled()) continue;
        // Looked up again only when the one it pushed is gone or left the
        // world, not by a walk over every component each step.
        Rigidbody* rb = cf->body_.get();
        if (!rb || !rb->registered_) {
            rb = cf->GetComponent<Rigidbody>();
            cf->body_ = rb;
        }
        if (!rb || !rb->registered_) continue;
        // Adding a zero changes nothing, and a relative part would turn it by
        // the body's rotation first: most carry one plain force.
        const Vector3 zero = Vector3::zero();
        if (!(cf->force == zero)) rb->AddForce(cf->force);
        if (!(cf->relativeForce == zero)) rb->AddRelativeForce(cf->relativeForce);
        if (!(cf->torque == zero)) rb->AddTorque(cf->torque);
        if (!(cf->relativeTorque == zero)) rb->AddRelativeTorque(cf->relativeTorque);
    }
    freeCount_ = 0;
    const bool parallelDone = StepFreeOnEveryCore(dt);
    const size_t n = bodies_.size();
    // What this pass still reads: all bodies but those the cores stepped.
    auto left = [&](size_t j) { return j < n && !(parallelDone && freeDone_[j] != kLeft); };
    for (size_t i = 0; i < n; ++i) {
        if (!left(i)) {
            if (freeDone_[i] == kHandBack) SetFree(bodies_[i], false);
            continue;
        }
        if (left(i + 8)) {
            const Rigidbody* ahead = bodies_[i + 8];
            __builtin_prefetch(&ahead->free_);
            __builtin_prefetch(&ahead->force_);
            __builtin_prefetch(&ahead->stepStartPos_);
        }
        if (left(i + 4)) {
            const Rigidbody* ahead = bodies_[i + 4];
            PrefetchLines(ahead->gameObject, 2);
            PrefetchLines(ahead->body_, (sizeof(btRigidBody) + kCacheLine - 1) / kCacheLine);
        }
        if (left(i + 2)) __builtin_prefetch(bodies_[i + 2]->gameObject->transform);
        Rigidbody* b = bodies_[i];
        if (b->free_) SyncBody(b, true);  // the sync at the top left it for this pass
        BeginStep(b, dt);
        if (!b->inWorld_ && !b->free_) continue;
        bool free = CanStepFree(b);
        if (free != b->free_) SetFree(b, free);
        if (!free) continue;
        // Touches nothing and nothing touches it: its whole step is here,
        // while its memory is at hand.
        StepFree(b, dt);
        WriteBody(b);
        ++freeCount_;
    }
    WakeBodiesTouchingMoved();
    dyn()->stepSimulation(dt, 1, dt);
    WriteBack();

    std::unordered_map<uint64_t, Touch> now;
    std::vector<uint64_t> order;
    CollectTouches(now, order);
    SweepFastBodies(now, order);
    Deliver(now, order);
}

}  // namespace physics_detail
}  // namespace engine
