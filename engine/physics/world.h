// The physics world's inside, shared by the files of engine/physics that
// implement it (registry, sync, step, contacts, queries, Bullet overrides).
// Nothing outside this folder includes it.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/hash.h"
#include "engine/physics/bullet_overrides.h"
#include "engine/physics/physics.h"

namespace engine {
namespace physics_detail {

// User index on Bullet objects: what the user pointer is.
inline constexpr int kTagCollider = 1;
inline constexpr int kTagBody = 2;
// Kinds for pair filtering (user index 2).
enum Kind { kStatic = 0, kKinematic = 1, kDynamic = 2, kNoShape = 3 };
// Physics::gravity() of a new context, and after a reset.
inline constexpr Vector3 kDefaultGravity{0.0f, -9.81f, 0.0f};
// Contact points farther apart than this do not count as touching.
inline constexpr float kTouchDistance = 0.01f;
// Bullet's default sleep thresholds (0.8 m/s) would freeze slow rolling bodies.
inline constexpr float kSleepLinear = 0.05f, kSleepAngular = 0.05f;

inline btVector3 ToBt(Vector3 v) {
    return {v.x, v.y, v.z};
}
inline Vector3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(Quaternion q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quaternion FromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}
inline bool Same(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}
inline bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline Vector3 Abs(Vector3 v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

// Bullet's filter group of an object: the layers of the shapes in it, one
// bit each. The pair filter ignores groups (the layer matrix decides), and
// Bullet's own swept tests pass every group with the mask every object
// carries (all bits, kAnyGroupMask); queries read the group from the tree's
// proxies to turn away objects of other layers without reading the objects.
inline int LayerBit(int layer) {
    return static_cast<int>(1u << static_cast<unsigned>(layer & 31));
}
inline constexpr int kAnyGroupMask = btBroadphaseProxy::AllFilter;

// Changes whenever the pose of the transform or any parent may have changed:
// versions only grow and a reparent bumps the child's own version.
inline uint64_t PoseSignature(const Transform* t) {
    Fnv1a h;
    for (; t; t = t->parent()) {
        h.MixWord(reinterpret_cast<uintptr_t>(t));
        h.MixWord(t->version());
    }
    return h.value();
}

// Changes when the chain of parents changes, not when they move.
inline uint64_t ChainSignature(const Transform* t) {
    Fnv1a h;
    for (; t; t = t->parent()) h.MixWord(reinterpret_cast<uintptr_t>(t));
    return h.value();
}

inline constexpr uint8_t kColliderTag = 1;
inline constexpr uint8_t kBodyTag = 2;

inline uint64_t PairKey(const Collider* a, const Collider* b) {
    uint32_t x = static_cast<uint32_t>(a->GetInstanceID()), y = static_cast<uint32_t>(b->GetInstanceID());
    if (x > y) std::swap(x, y);
    return (static_cast<uint64_t>(x) << 32) | y;
}

struct Contact {
    Vector3 point, normal;  // normal points towards `a`
};

// What a sync reads from a moved collider's transforms, worked out before it
// hands anything to Bullet (on several threads when there are many).
struct PoseReading {
    uint64_t sig = 0;
    Vector3 absScale;
    btTransform world;
};

struct Touch {
    Ref<Collider> a, b;
    bool trigger = false;
    std::vector<Contact> contacts;
};

// The older collider (lower id) is always side `a`, so who hears of a touch
// first does not depend on which of the two Bullet put first.
inline void SetSides(Touch& t, Collider* x, Collider* y) {
    bool swap = x->GetInstanceID() > y->GetInstanceID();
    t.a = swap ? y : x;
    t.b = swap ? x : y;
}

// Whether two objects' boxes overlap now. Bullet keeps a pair from when
// their padded boxes first met until a lazy clean-up drops it, so a pair alone
// says more about the broadphase's history than about the world.
inline bool BoxesTouch(const btCollisionObject* a, const btCollisionObject* b) {
    const btBroadphaseProxy* pa = a->getBroadphaseHandle();
    const btBroadphaseProxy* pb = b->getBroadphaseHandle();
    if (!pa || !pb) return false;
    return TestAabbAgainstAabb2(pa->m_aabbMin, pa->m_aabbMax, pb->m_aabbMin, pb->m_aabbMax);
}

inline bool IsTriggerObject(const btCollisionObject* o) {
    return (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

inline int OwnerId(const btCollisionObject* o) {
    if (o->getUserIndex() == kTagCollider)
        return static_cast<const Collider*>(o->getUserPointer())->GetInstanceID();
    if (o->getUserIndex() == kTagBody)
        return static_cast<const Rigidbody*>(o->getUserPointer())->GetInstanceID();
    return 0;
}

// A manifold's place in id order: its two objects' ids, lower first.
inline uint64_t ManifoldKey(const btPersistentManifold* m) {
    uint32_t x = static_cast<uint32_t>(OwnerId(m->getBody0()));
    uint32_t y = static_cast<uint32_t>(OwnerId(m->getBody1()));
    if (x > y) std::swap(x, y);
    return (static_cast<uint64_t>(x) << 32) | y;
}

class World {
public:
    // This context's world (a context part: made on first use, freed with
    // the context).
    static World& Get();

    // Layer matrix: bit b of ignore_[a] set = layers a and b never touch.
    uint32_t ignore_[32] = {};
    bool matrixDirty_ = false;

    std::vector<Collider*> colliders_;
    std::vector<Rigidbody*> bodies_;
    std::vector<ConstantForce*> constantForces_;

    std::unordered_map<uint64_t, Touch> previous_;

    // What the next sync looks at: colliders and bodies that moved, changed,
    // came in or lost their place in Bullet. A freed one leaves a null.
    std::vector<Collider*> pendingColliders_;
    std::vector<Rigidbody*> pendingBodies_;
    // The registered colliders and bodies on each transform, so marking a
    // moved unit does not read through every component it carries. Each
    // transform with any holds the index of its slot; a freed slot names no
    // transform and is handed out again.
    // A unit carries one or two, kept in the slot itself so that marking a
    // moved unit reads no list from elsewhere on the heap.
    struct MirrorSlot {
        static constexpr uint32_t kInline = 3;
        const Transform* owner = nullptr;
        uint32_t count = 0;
        Component* inline_[kInline] = {};
        std::vector<Component*> more;  // beyond the first kInline
        Component* at(uint32_t i) const { return i < kInline ? inline_[i] : more[i - kInline]; }
    };
    std::vector<MirrorSlot> mirrorSlots_;
    std::vector<int32_t> freeMirrorSlots_;
    // Whether the transform's slot is its own (a freed one may be another's).
    bool OwnsMirrorSlot(const Transform* t, int32_t s) const {
        return s >= 0 && static_cast<size_t>(s) < mirrorSlots_.size() && mirrorSlots_[s].owner == t;
    }
    const MirrorSlot* MirrorsOn(const Transform* t) const {
        int32_t s = t->mirrorSlot();
        return OwnsMirrorSlot(t, s) ? &mirrorSlots_[s] : nullptr;
    }
    // Returns the slot the component is listed in.
    int32_t AddMirror(Component* m, Transform* t) {
        int32_t s = t->mirrorSlot();
        if (!OwnsMirrorSlot(t, s)) {
            if (!freeMirrorSlots_.empty()) {
                s = freeMirrorSlots_.back();
                freeMirrorSlots_.pop_back();
            } else {
                s = static_cast<int32_t>(mirrorSlots_.size());
                mirrorSlots_.emplace_back();
            }
            mirrorSlots_[s] = MirrorSlot{};
            mirrorSlots_[s].owner = t;
            t->SetMirrorSlot(s);
        }
        MirrorSlot& slot = mirrorSlots_[s];
        if (slot.count < MirrorSlot::kInline)
            slot.inline_[slot.count] = m;
        else
            slot.more.push_back(m);
        ++slot.count;
        return s;
    }
    // By the slot alone: the transform may already be gone. The others keep
    // their order.
    void DropMirror(Component* m, int32_t s) {
        if (s < 0 || static_cast<size_t>(s) >= mirrorSlots_.size()) return;
        MirrorSlot& slot = mirrorSlots_[s];
        uint32_t kept = 0;
        for (uint32_t i = 0; i < slot.count; ++i) {
            Component* c = slot.at(i);
            if (c == m) continue;
            if (kept < MirrorSlot::kInline)
                slot.inline_[kept] = c;
            else
                slot.more[kept - MirrorSlot::kInline] = c;
            ++kept;
        }
        slot.count = kept;
        slot.more.resize(kept > MirrorSlot::kInline ? kept - MirrorSlot::kInline : 0);
        if (kept > 0 || !slot.owner) return;
        slot.owner = nullptr;
        freeMirrorSlots_.push_back(s);
    }
    uint32_t stepNumber_ = 1;   // colliders moved before this step carry it
    bool freeStepping_ = true;  // shapeless awake bodies stepped outside Bullet
    // Beside the registry: whether each body is free, so the per-body passes
    // skip thousands of sinking dead without reading them.
    std::vector<uint8_t> freeAt_;
    int freeCount_ = 0;  // bodies the last step moved itself
    // What the parallel part of a step did with each free body, by registry
    // index (kLeft: left to the pass in order).
    enum : uint8_t { kLeft = 0, kStepped, kHandBack };
    std::vector<uint8_t> freeDone_;
    std::vector<uint32_t> freeIndex_;
    void MarkFree(Rigidbody* b, bool free) {
        b->free_ = free;
        if (b->registryIndex_ >= 0) freeAt_[static_cast<size_t>(b->registryIndex_)] = free;
    }
    // Physics::gravity(): what every body with useGravity falls by.
    Vector3 gravity = kDefaultGravity;
    // InstallPhysics ran in this context (its hooks live in the context's frame loop).
    bool installed = false;
    // Timing for benchmarks.
    double stepMs_ = 0, queryMs_ = 0;
    int queries_ = 0;
    int lastSyncColliders_ = 0;

    World() { ResetMatrix(); }

    void ResetMatrix() {
        for (auto& m : ignore_) m = 0;
        for (int i = 0; i < 32; ++i) {
            ignore_[i] |= 1u << kUILayer;
            ignore_[kUILayer] |= 1u << i;
        }
    }

    bool LayersCollide(int a, int b) const {
        if (a < 0 || a > 31 || b < 0 || b > 31) return false;
        return !(ignore_[a] & (1u << b));
    }

    btDiscreteDynamicsWorld* dyn() {
        if (!bullet_) Build();
        return bullet_->dyn();
    }
    bool built() const { return bullet_.has_value(); }
    void Build() { bullet_.emplace(*this); }
    // Only called once every component has left the world.
    void Teardown() { bullet_.reset(); }

    // ------------------------------------------------------------ registry
    void Register(Collider* c);
    void Unregister(Collider* c);
    void Register(Rigidbody* b);
    void Unregister(Rigidbody* b);

    // ------------------------------------------------------------ syncing
    void MarkCollider(Collider* c);
    void MarkBody(Rigidbody* b);
    void DropPending(Collider* c);
    void DropPending(Rigidbody* b);
    void Sync(bool forStep);
    void SyncPendingColliders();
    void SyncPendingBodies(bool forStep);
    void SyncCollider(Collider* c, const PoseReading* pose = nullptr);
    bool MoveOnly(Collider* c, const PoseReading* pose);
    void ReadPoses();
    void MarkMoved();
    void MarkPoseBelow(Transform* t);
    int lastSyncPoses_ = 0;
    void SyncBody(Rigidbody* b, bool forStep);
    void SyncBodyPose(Rigidbody* b, Transform* t);
    void PlaceCollider(Collider* c, Rigidbody* body);
    void RemoveFromBullet(Collider* c);
    void RebuildBody(Rigidbody* b);
    static int GroupOf(const Rigidbody* b);
    // A collider's shape for its key: boxes, spheres and capsules of one size
    // share a single Bullet shape (a battle's thousands of units carry a
    // handful of sizes), so its memory stays in cache through a sync and
    // each unit holds none of its own. Who was hit is read from the object
    // and the part's index, never from the shape.
    btCollisionShape* TakeShape(Collider* c, const Collider::ShapeKey& key);
    void ReleaseShape(Collider* c);
    void ApplyPending(Rigidbody* b, float dt);
    void BeginStep(Rigidbody* b, float dt);
    bool CanStepFree(const Rigidbody* b) const;
    void SetFree(Rigidbody* b, bool free);
    void StepFree(Rigidbody* b, float dt);
    void WriteBody(Rigidbody* b);
    bool StepFreeOnEveryCore(float dt);
    Rigidbody* FindBody(const Collider* c) const;
    void ForgetBodiesBelow(Transform* t);
    btTransform ColliderWorld(const Collider* c) const;
    btTransform RelativeToBody(const Collider* c, const Rigidbody* b) const;
    void ReAddAll();

    // ------------------------------------------------------------ stepping
    void Step(float dt);
    void StepTimed(float dt);
    void WriteBack();
    void SweepFastBodies(std::unordered_map<uint64_t, Touch>& now, std::vector<uint64_t>& order);
    void CollectTouches(std::unordered_map<uint64_t, Touch>& now, std::vector<uint64_t>& order);
    void Deliver(const std::unordered_map<uint64_t, Touch>& now, const std::vector<uint64_t>& order);
    void WakeBodiesTouchingMoved();

    Collider* ColliderOf(const btCollisionObject* o, int childIndex) const;
    static Rigidbody* OwnerBody(const btCollisionObject* o);
    static Kind KindOf(const btCollisionObject* o) { return static_cast<Kind>(o->getUserIndex2()); }
    static int LayerOf(const btCollisionObject* o) { return o->getUserIndex3(); }
    static Vector3 VelocityOf(Collider* c) {
        Rigidbody* rb = c->attachedRigidbody();
        return rb ? rb->preStepVelocity_ : Vector3::zero();
    }
    static bool IsStatic(const Collider* c) { return !c->body_; }
    bool PairAllowed(const btCollisionObject* a, const btCollisionObject* b) const;

    void Clear();
    bool Resettle();

    btBroadphaseInterface* broadphase() { return bullet_->broadphase(); }
    btCollisionDispatcher* dispatcher() { return bullet_->dispatcher(); }

private:
    struct SharedShape {
        btCollisionShape* shape = nullptr;
        int users = 0;
    };
    std::map<std::tuple<int, int, float, float, float>, SharedShape> sharedShapes_;
    static std::tuple<int, int, float, float, float> Tuple(const Collider::ShapeKey& k) {
        return {k.type, k.dir, k.a, k.b, k.c};
    }
    std::optional<BulletWorld> bullet_;
    // Reused between syncs.
    std::vector<std::pair<int, Collider*>> colliderOrder_;
    std::vector<PoseReading> poses_;  // one per entry of colliderOrder_, when read ahead
    std::vector<std::pair<int, Rigidbody*>> bodyOrder_;
    std::vector<uint8_t> pendingAt_;  // by registry index, while a sync collects them
};

}  // namespace physics_detail
}  // namespace engine
