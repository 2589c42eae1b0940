// The physics world: Bullet objects mirroring the collider and body components.
//
// Layout in Bullet:
//   - a collider without a body is a static btCollisionObject that follows its
//     Transform;
//   - a body is a btRigidBody whose compound shape holds its solid colliders
//     (on its object and below it);
//   - a trigger on a body is its own btCollisionObject that rides along, so it
//     can stay a trigger while the body's solid shapes collide.
// Pairs are filtered before Bullet does any contact work: two objects that are
// both static or kinematic never make a pair, nor do two parts of one body,
// nor layers that the layer matrix keeps apart.
#include "engine/physics/physics.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/engine.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/core/parallel.h"
#include "engine/core/prefetch.h"
#include "engine/core/time.h"
#include "engine/physics/camera.h"

namespace engine {
namespace physics_detail {

namespace {
// User index on Bullet objects: what the user pointer is.
constexpr int kTagCollider = 1;
constexpr int kTagBody = 2;
// Kinds for pair filtering (user index 2).
enum Kind { kStatic = 0, kKinematic = 1, kDynamic = 2, kNoShape = 3 };
// Contact points farther apart than this do not count as touching.
constexpr float kTouchDistance = 0.01f;
// Bullet's default sleep thresholds (0.8 m/s) would freeze slow rolling bodies.
constexpr float kSleepLinear = 0.05f, kSleepAngular = 0.05f;

btVector3 ToBt(Vector3 v) {
    return {v.x, v.y, v.z};
}
Vector3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btQuaternion ToBt(Quaternion q) {
    return {q.x, q.y, q.z, q.w};
}
Quaternion FromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}
bool Same(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}
bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
Vector3 Abs(Vector3 v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

// Changes whenever the pose of the transform or any parent may have changed:
// versions only grow and a reparent bumps the child's own version.
uint64_t PoseSignature(const Transform* t) {
    Fnv1a h;
    for (; t; t = t->parent()) {
        h.MixWord(reinterpret_cast<uintptr_t>(t));
        h.MixWord(t->version());
    }
    return h.value();
}

// Changes when the chain of parents changes, not when they move.
uint64_t ChainSignature(const Transform* t) {
    Fnv1a h;
    for (; t; t = t->parent()) h.MixWord(reinterpret_cast<uintptr_t>(t));
    return h.value();
}

constexpr uint8_t kColliderTag = 1;
constexpr uint8_t kBodyTag = 2;

uint64_t PairKey(const Collider* a, const Collider* b) {
    uint32_t x = static_cast<uint32_t>(a->GetInstanceID()), y = static_cast<uint32_t>(b->GetInstanceID());
    if (x > y) std::swap(x, y);
    return (static_cast<uint64_t>(x) << 32) | y;
}
}  // namespace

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
void SetSides(Touch& t, Collider* x, Collider* y) {
    bool swap = x->GetInstanceID() > y->GetInstanceID();
    t.a = swap ? y : x;
    t.b = swap ? x : y;
}

class World;

// Whether two objects' boxes overlap now. Bullet keeps a pair from when
// their padded boxes first met until a lazy clean-up drops it, so a pair alone
// says more about the broadphase's history than about the world.
bool BoxesTouch(const btCollisionObject* a, const btCollisionObject* b) {
    const btBroadphaseProxy* pa = a->getBroadphaseHandle();
    const btBroadphaseProxy* pb = b->getBroadphaseHandle();
    if (!pa || !pb) return false;
    return TestAabbAgainstAabb2(pa->m_aabbMin, pa->m_aabbMax, pb->m_aabbMin, pb->m_aabbMax);
}

// Bullet's islands join the bodies of every pair it keeps; these join only
// bodies whose boxes overlap, so which bodies sleep together does not depend
// on when the broadphase found or dropped a pair.
class IslandManager : public btSimulationIslandManager {
public:
    void updateActivationState(btCollisionWorld* world, btDispatcher*) override {
        btCollisionObjectArray& objects = world->getCollisionObjectArray();
        int index = 0;
        for (int i = 0; i < objects.size(); ++i) {
            btCollisionObject* o = objects[i];
            if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
            o->setCompanionId(-1);
            o->setHitFraction(1);
        }
        initUnionFind(index);
        btOverlappingPairCache* cache = world->getPairCache();
        const int n = cache->getNumOverlappingPairs();
        btBroadphasePair* pairs = cache->getOverlappingPairArrayPtr();
        for (int i = 0; i < n; ++i) {
            auto* a = static_cast<btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
            auto* b = static_cast<btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
            if (a && b && a->mergesSimulationIslands() && b->mergesSimulationIslands() && BoxesTouch(a, b))
                getUnionFind().unite(a->getIslandTag(), b->getIslandTag());
        }
    }
};

// A collider without a body (scenery, or a unit's trigger moved by its
// transform) only ever pairs with a dynamic body. Bullet's broadphase moves
// whatever moves into its dynamic tree and pairs that tree with itself, so a
// battle's thousands of walking units would be tested against each other every
// step, for pairs the filter then refuses. Here such colliders stay in the
// fixed tree however often they move; bodies meet them through Bullet's own
// dynamic-against-fixed pass, and a body resting in the fixed tree through a
// search of its own each step.
class Broadphase : public btDbvtBroadphase {
public:
    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                   void* userPtr, int group, int mask, btDispatcher* d) override {
        auto* proxy = static_cast<btDbvtProxy*>(
            btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, group, mask, d));
        // A body keeps its proxy when it gains or loses shapes, so every body
        // is listed; the per-step search skips the shapeless.
        if (!Bodiless(proxy) || KindTag(proxy) == kTagBody) movers_.push_back(proxy);
        if (!Bodiless(proxy)) return proxy;
        // Straight into the fixed tree, as Bullet's own clean-up would move it.
        Unlink(proxy);
        m_sets[DYNAMIC_SET].remove(proxy->leaf);
        proxy->leaf = m_sets[FIXED_SET].insert(btDbvtVolume::FromMM(aabbMin, aabbMax), proxy);
        proxy->stage = STAGECOUNT;
        Link(proxy);
        return proxy;
    }

    void destroyProxy(btBroadphaseProxy* absProxy, btDispatcher* d) override {
        auto* proxy = static_cast<btDbvtProxy*>(absProxy);
        auto it = std::find(movers_.begin(), movers_.end(), proxy);
        if (it != movers_.end()) movers_.erase(it);
        btDbvtBroadphase::destroyProxy(absProxy, d);
    }

    void setAabb(btBroadphaseProxy* absProxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* d) override {
        auto* proxy = static_cast<btDbvtProxy*>(absProxy);
        if (proxy->stage != STAGECOUNT || !Bodiless(proxy)) {
            btDbvtBroadphase::setAabb(absProxy, aabbMin, aabbMax, d);
            return;
        }
        // The same padding Bullet gives a moving box in its dynamic tree.
        btDbvtVolume box = btDbvtVolume::FromMM(aabbMin, aabbMax);
        if (Intersect(proxy->leaf->volume, box)) {
            btVector3 delta = aabbMin - proxy->m_aabbMin;
            btVector3 velocity(((proxy->m_aabbMax - proxy->m_aabbMin) / 2) * m_prediction);
            for (int i = 0; i < 3; ++i)
                if (delta[i] < 0) velocity[i] = -velocity[i];
            if (m_sets[FIXED_SET].update(proxy->leaf, box, velocity, gDbvtMargin)) m_needcleanup = true;
        } else {
            m_sets[FIXED_SET].update(proxy->leaf, box);
            m_needcleanup = true;
        }
        proxy->m_aabbMin = aabbMin;
        proxy->m_aabbMax = aabbMax;
    }

    void calculateOverlappingPairs(btDispatcher* d) override {
        // The fixed tree changes every step now: keep it in shape like the
        // dynamic one.
        m_sets[FIXED_SET].optimizeIncremental(1 + (m_sets[FIXED_SET].m_leaves * m_dupdates) / 100);
        btDbvtBroadphase::calculateOverlappingPairs(d);
        for (btDbvtProxy* p : movers_) {
            if (p->stage != STAGECOUNT || Bodiless(p)) continue;
            PairWith collect{this, p};
            m_sets[FIXED_SET].collideTV(m_sets[FIXED_SET].m_root, p->leaf->volume, collect);
        }
    }

private:
    struct PairWith : btDbvt::ICollide {
        Broadphase* bp;
        btDbvtProxy* proxy;
        PairWith(Broadphase* b, btDbvtProxy* p) : bp(b), proxy(p) {}
        void Process(const btDbvtNode* leaf) override {
            auto* other = static_cast<btDbvtProxy*>(leaf->data);
            if (other != proxy) bp->m_paircache->addOverlappingPair(proxy, other);
        }
    };

    // Pairs with nothing but dynamic bodies: a collider without a body, or a
    // body without a shape (a battle's sinking dead).
    static bool Bodiless(const btDbvtProxy* p) {
        auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        if (!o) return false;
        if (o->getUserIndex() == kTagCollider) return o->getUserIndex2() == kStatic;
        return o->getUserIndex() == kTagBody && o->getUserIndex2() == kNoShape;
    }
    static int KindTag(const btDbvtProxy* p) {
        auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        return o ? o->getUserIndex() : 0;
    }
    // Bullet's stage lists: doubly linked through links[0] (previous) and links[1] (next).
    void Unlink(btDbvtProxy* p) {
        btDbvtProxy*& root = m_stageRoots[p->stage];
        if (p->links[0])
            p->links[0]->links[1] = p->links[1];
        else
            root = p->links[1];
        if (p->links[1]) p->links[1]->links[0] = p->links[0];
        p->links[0] = p->links[1] = nullptr;
    }
    void Link(btDbvtProxy* p) {
        btDbvtProxy*& root = m_stageRoots[p->stage];
        p->links[0] = nullptr;
        p->links[1] = root;
        if (root) root->links[0] = p;
        root = p;
    }

    std::vector<btDbvtProxy*> movers_;  // proxies of bodies and what rides them, oldest first
};

bool IsTriggerObject(const btCollisionObject* o) {
    return (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

int OwnerId(const btCollisionObject* o) {
    if (o->getUserIndex() == kTagCollider)
        return static_cast<const Collider*>(o->getUserPointer())->GetInstanceID();
    if (o->getUserIndex() == kTagBody)
        return static_cast<const Rigidbody*>(o->getUserPointer())->GetInstanceID();
    return 0;
}

// A manifold's place in id order: its two objects' ids, lower first.
uint64_t ManifoldKey(const btPersistentManifold* m) {
    uint32_t x = static_cast<uint32_t>(OwnerId(m->getBody0()));
    uint32_t y = static_cast<uint32_t>(OwnerId(m->getBody1()));
    if (x > y) std::swap(x, y);
    return (static_cast<uint64_t>(x) << 32) | y;
}

// Bullet's manifolds sit in the order their pairs were found, which follows
// the broadphase trees' history. The solver and the contact news both walk
// them, so they are put in the order of their objects' ids before each solve.
class Dispatcher : public btCollisionDispatcher {
public:
    using btCollisionDispatcher::btCollisionDispatcher;

    void SortManifolds() {
        const int n = m_manifoldsPtr.size();
        if (n < 2) return;
        keyed_.clear();
        for (int i = 0; i < n; ++i) keyed_.push_back({ManifoldKey(m_manifoldsPtr[i]), m_manifoldsPtr[i]});
        std::stable_sort(keyed_.begin(), keyed_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (int i = 0; i < n; ++i) {
            m_manifoldsPtr[i] = keyed_[i].second;
            m_manifoldsPtr[i]->m_index1a = i;  // Bullet's own back index, used to release it
        }
    }

private:
    std::vector<std::pair<uint64_t, btPersistentManifold*>> keyed_;
};

// Bullet solves small islands together in batches, and an island's outcome
// then depends on what else shares its batch (the iterations stop early only
// when the whole batch has settled) and on where its manifolds fell in a sort
// by island. Here each island is solved alone (a batch size of one), its
// manifolds in id order, so a body's motion depends only on what it touches,
// not on what else is awake in the world.
//
// Islands join only bodies whose boxes overlap (see IslandManager), while
// Bullet keeps a manifold as long as it keeps the pair. Such a manifold
// would bring a body of another island into this solve, and that body would
// then have its forces applied twice in one step, once here and once in its
// own island. Its boxes are apart, so it holds no contact that could push:
// it is left out.
class Solver : public btSequentialImpulseConstraintSolver {
public:
    btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                        int numManifolds, btTypedConstraint** constraints, int numConstraints,
                        const btContactSolverInfo& info, btIDebugDraw* draw,
                        btDispatcher* dispatcher) override {
        const int island = numBodies > 0 ? bodies[0]->getIslandTag() : -1;
        auto inIsland = [island](const btCollisionObject* o) {
            return o->getIslandTag() < 0 || o->getIslandTag() == island;  // static and kinematic: -1
        };
        int kept = 0;
        for (int i = 0; i < numManifolds; ++i)
            if (inIsland(manifolds[i]->getBody0()) && inIsland(manifolds[i]->getBody1()))
                manifolds[kept++] = manifolds[i];
        numManifolds = kept;
        std::stable_sort(manifolds, manifolds + numManifolds,
                         [](const btPersistentManifold* a, const btPersistentManifold* b) {
                             return ManifoldKey(a) < ManifoldKey(b);
                         });
        return btSequentialImpulseConstraintSolver::solveGroup(
            bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, draw, dispatcher);
    }
};

class DynamicsWorld : public btDiscreteDynamicsWorld {
public:
    DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                  btCollisionConfiguration* config)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {
        // Bullet made its own and frees whatever sits here, the same way.
        m_islandManager->~btSimulationIslandManager();
        btAlignedFree(m_islandManager);
        m_islandManager = new (btAlignedAlloc(sizeof(IslandManager), 16)) IslandManager();
    }

    void solveConstraints(btContactSolverInfo& info) override {
        static_cast<Dispatcher*>(m_dispatcher1)->SortManifolds();
        btDiscreteDynamicsWorld::solveConstraints(info);
    }

    void removeRigidBody(btRigidBody* body) override {
        DropPredictedContacts(body);
        btDiscreteDynamicsWorld::removeRigidBody(body);
    }
    void removeCollisionObject(btCollisionObject* o) override {
        DropPredictedContacts(o);
        btDiscreteDynamicsWorld::removeCollisionObject(o);
    }
    int predictedContactCount() const { return m_predictiveManifolds.size(); }

private:
    // Bullet keeps the contacts it predicts for swept (fast) bodies in a list
    // of its own until the next step, and removing an object does not clear
    // them: a body or collider freed in between would be read through them.
    // Every removal drops them here first, whatever the order in which
    // objects are destroyed.
    void DropPredictedContacts(const btCollisionObject* o) {
        for (int i = m_predictiveManifolds.size() - 1; i >= 0; --i) {
            btPersistentManifold* m = m_predictiveManifolds[i];
            if (m->getBody0() != o && m->getBody1() != o) continue;
            m_dispatcher1->releaseManifold(m);
            m_predictiveManifolds.swap(i, m_predictiveManifolds.size() - 1);
            m_predictiveManifolds.pop_back();
        }
    }
};

// Rejects pairs that would only cost time or that the layer matrix forbids.
struct PairFilter : public btOverlapFilterCallback {
    World* world = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

class World {
public:
    static World& Get() {
        // Never freed: components destroyed during process exit may still
        // unregister after static destructors ran.
        static World* w = new World();
        return *w;
    }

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
    // moved unit does not read through every component it carries.
    std::unordered_map<const Transform*, std::vector<Component*>> mirrorsOn_;
    void AddMirror(Component* m, const Transform* t) { mirrorsOn_[t].push_back(m); }
    void DropMirror(Component* m, const Transform* t) {
        auto it = mirrorsOn_.find(t);
        if (it == mirrorsOn_.end()) return;
        auto& v = it->second;
        v.erase(std::remove(v.begin(), v.end(), m), v.end());
        if (v.empty()) mirrorsOn_.erase(it);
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

    DynamicsWorld* dyn() {
        if (!dyn_) Build();
        return dyn_.get();
    }
    bool built() const { return dyn_ != nullptr; }

    void Build() {
        config_ = std::make_unique<btDefaultCollisionConfiguration>();
        dispatcher_ = std::make_unique<Dispatcher>(config_.get());
        broadphase_ = std::make_unique<Broadphase>();
        // Thousands of units move every step. Padding each box by its size
        // in the direction of motion lets most moves stay inside the tree's
        // leaf, and one tree-against-tree pass per step finds the new pairs
        // instead of a tree search for every moved box. Which pairs Bullet
        // keeps then depends on that history, so nothing below reads a pair
        // without checking that the boxes overlap now.
        broadphase_->m_deferedcollide = true;
        broadphase_->m_prediction = 1.0f;
        solver_ = std::make_unique<Solver>();
        dyn_ = std::make_unique<DynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                               config_.get());
        filter_.world = this;
        broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(&filter_);
        // Each body carries its own gravity (useGravity, Physics::gravity).
        dyn_->setGravity(btVector3(0, 0, 0));
        dyn_->getSolverInfo().m_minimumSolverBatchSize = 1;  // see Solver
        // We update the boxes of what we move ourselves; Bullet only needs to
        // refresh awake bodies.
        dyn_->setForceUpdateAllAabbs(false);
    }

    void Teardown() {
        // Only called once every component has left the world.
        dyn_.reset();
        solver_.reset();
        broadphase_.reset();
        dispatcher_.reset();
        config_.reset();
    }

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
    void ReadPoses();
    void MarkMoved();
    void MarkPoseBelow(Transform* t);
    int lastSyncPoses_ = 0;
    void SyncBody(Rigidbody* b, bool forStep);
    void SyncBodyPose(Rigidbody* b, Transform* t);
    void PlaceCollider(Collider* c, Rigidbody* body);
    void RemoveFromBullet(Collider* c);
    void RebuildBody(Rigidbody* b);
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

    btBroadphaseInterface* broadphase() { return broadphase_.get(); }
    btCollisionDispatcher* dispatcher() { return dispatcher_.get(); }

private:
    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<Broadphase> broadphase_;
    std::unique_ptr<Solver> solver_;
    std::unique_ptr<DynamicsWorld> dyn_;
    PairFilter filter_;
    // Reused between syncs.
    std::vector<std::pair<int, Collider*>> colliderOrder_;
    std::vector<PoseReading> poses_;  // one per entry of colliderOrder_, when read ahead
    std::vector<std::pair<int, Rigidbody*>> bodyOrder_;
};

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
    if (!a || !b) return false;
    return world->PairAllowed(a, b);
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

// ---------------------------------------------------------------- registry

void World::Register(Collider* c) {
    if (c->registered_) return;
    c->registered_ = true;
    c->registryIndex_ = static_cast<int>(colliders_.size());
    colliders_.push_back(c);
    c->transform()->AddMirrors(1);
    c->mirrorOf_ = c->transform();
    AddMirror(c, c->mirrorOf_);
    c->bodyUnknown_ = true;  // find its body at the next sync
    c->poseSig_ = 0;
    c->poseDirty_ = true;
    MarkCollider(c);
}

void World::Unregister(Collider* c) {
    if (!c->registered_) return;
    // A collider freed with its object leaves a tree that is going too.
    if (c->alive()) c->transform()->AddMirrors(-1);
    DropMirror(c, c->mirrorOf_);
    c->mirrorOf_ = nullptr;
    RemoveFromBullet(c);
    DropPending(c);
    int i = c->registryIndex_;
    colliders_[i] = colliders_.back();
    colliders_[i]->registryIndex_ = i;
    colliders_.pop_back();
    c->registered_ = false;
    c->registryIndex_ = -1;
    delete c->shape_;
    c->shape_ = nullptr;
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
    b->mirrorOf_ = b->transform();
    AddMirror(b, b->mirrorOf_);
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
    DropMirror(b, b->mirrorOf_);
    b->mirrorOf_ = nullptr;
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
    dyn()->addCollisionObject(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    c->movedStep_ = stepNumber_;
}

// Flags every collider and body on or below a moved transform; the sync then
// walks the parent chains of those alone.
void World::MarkMoved() {
    for (Transform* t : Transform::Moved())
        if (t) MarkPoseBelow(t);
    Transform::ClearMoved();
}

void World::MarkPoseBelow(Transform* t) {
    if (t->mirrorsBelow() <= 0) return;
    int own = 0;  // mirrors on this object itself
    auto it = mirrorsOn_.find(t);
    if (it != mirrorsOn_.end())
        for (Component* comp : it->second) {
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

void World::SyncCollider(Collider* c, const PoseReading* pose) {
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
            delete c->shape_;
            c->shape_ = nullptr;
            switch (key.type) {
                case 1:
                    c->shape_ = new btBoxShape(btVector3(key.a, key.b, key.c));
                    break;
                case 2:
                    c->shape_ = new btSphereShape(key.a);
                    break;
                case 4:
                    c->shape_ = c->CreateShape(key);
                    break;
                default:
                    if (key.dir == 0)
                        c->shape_ = new btCapsuleShapeX(key.a, key.b);
                    else if (key.dir == 2)
                        c->shape_ = new btCapsuleShapeZ(key.a, key.b);
                    else
                        c->shape_ = new btCapsuleShape(key.a, key.b);
            }
            c->shape_->setUserPointer(c);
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
    w->addRigidBody(b->body_, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    b->inWorld_ = true;
    b->compoundDirty_ = false;
    // Riders share the body's kind; a change of kind re-enters them too.
    Kind riderKind = b->isKinematic ? kKinematic : kDynamic;
    for (Collider* c : b->riders_)
        if (c->object_ && KindOf(c->object_) != riderKind) {
            w->removeCollisionObject(c->object_);
            c->object_->setUserIndex2(riderKind);
            w->addCollisionObject(c->object_, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        }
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
    if (b->useGravity != b->builtGravity_ || !(Physics::gravity == b->builtGravityVec_)) {
        Vector3 g = b->useGravity && Finite(Physics::gravity) ? Physics::gravity : Vector3::zero();
        rb->setGravity(ToBt(g));
        b->builtGravity_ = b->useGravity;
        b->builtGravityVec_ = Physics::gravity;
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
    w->addRigidBody(b->body_, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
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

void World::ReAddAll() {
    btDiscreteDynamicsWorld* w = dyn();
    for (Rigidbody* b : bodies_) {
        b->compoundDirty_ = true;
        MarkBody(b);
    }
    for (Collider* c : colliders_)
        if (c->object_) {
            w->removeCollisionObject(c->object_);
            w->addCollisionObject(c->object_, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        }
}

void World::Sync(bool forStep) {
    if (colliders_.empty() && bodies_.empty() && !built()) return;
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
    for (Collider* c : pendingColliders_)
        if (c) {
            c->pendingIndex_ = -1;
            colliderOrder_.push_back({c->registryIndex_, c});
        }
    pendingColliders_.clear();
    std::sort(colliderOrder_.begin(), colliderOrder_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    ReadPoses();
    const PoseReading* poses = poses_.empty() ? nullptr : poses_.data();
    // The colliders lie all over the heap and a battle moves thousands of them
    // each step: fetch the next ones' memory while this one is synced.
    const size_t n = colliderOrder_.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + 8 < n) __builtin_prefetch(colliderOrder_[i + 8].second);
        if (i + 4 < n) {
            const Collider* ahead = colliderOrder_[i + 4].second;
            __builtin_prefetch(ahead->gameObject);
            if (ahead->object_) __builtin_prefetch(ahead->object_);
        }
        if (i + 2 < n) __builtin_prefetch(colliderOrder_[i + 2].second->gameObject->transform);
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

// ---------------------------------------------------------------- stepping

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

namespace {
// Collects every object a shape sweeps over, closest or not.
struct SweepAll : public btCollisionWorld::ConvexResultCallback {
    World* world;
    const btCollisionObject* self;
    std::vector<std::pair<const btCollisionObject*, int>> hits;
    SweepAll(World* w, const btCollisionObject* s) : world(w), self(s) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o && o != self && world->PairAllowed(self, o);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        hits.push_back({r.m_hitCollisionObject, child});
        return m_closestHitFraction;  // keep going: we want every object on the way
    }
};
}  // namespace

// A fast body can cross a trigger between two steps; Bullet's own swept test
// ignores triggers, so sweep its shapes over the step's motion and count every
// trigger on the way as touched.
void World::SweepFastBodies(std::unordered_map<uint64_t, Touch>& now, std::vector<uint64_t>& order) {
    btDiscreteDynamicsWorld* w = dyn();
    for (size_t i = 0; i < bodies_.size(); ++i) {
        Rigidbody* b = bodies_[i];
        if (freeAt_[i] || !b->inWorld_ || b->isKinematic || b->minExtent_ <= 0) continue;
        Vector3 endPos = FromBt(b->body_->getWorldTransform().getOrigin());
        float moved = (endPos - b->stepStartPos_).magnitude();
        if (moved < b->minExtent_ * 0.5f) continue;
        btTransform start(ToBt(b->stepStartRot_), ToBt(b->stepStartPos_));
        const btTransform& end = b->body_->getWorldTransform();
        auto sweep = [&](Collider* c, const btCollisionObject* self, const btTransform& rel) {
            auto* convex = static_cast<btConvexShape*>(c->shape_);
            SweepAll cb(this, self);
            w->convexSweepTest(convex, start * rel, end * rel, cb, 0);
            for (auto& [o, child] : cb.hits) {
                Collider* other = ColliderOf(o, child);
                if (!other || other == c || !(c->isTrigger() || other->isTrigger())) continue;
                if (!LayersCollide(c->gameObject->layer(), other->gameObject->layer())) continue;
                uint64_t k = PairKey(c, other);
                if (now.count(k)) continue;
                Touch t;
                SetSides(t, c, other);
                t.trigger = true;
                now.emplace(k, std::move(t));
                order.push_back(k);
            }
        };
        for (size_t i = 0; i < b->solids_.size(); ++i)
            sweep(b->solids_[i], b->body_,
                  b->direct_ ? btTransform::getIdentity()
                             : b->compound_->getChildTransform(static_cast<int>(i)));
        for (Collider* c : b->riders_)
            if (c->object_) sweep(c, c->object_, RelativeToBody(c, b));
    }
}

void World::CollectTouches(std::unordered_map<uint64_t, Touch>& now, std::vector<uint64_t>& order) {
    btCollisionDispatcher* d = dispatcher();
    int n = d->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = d->getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        // A trigger's manifold keeps the point where a shot went in for as
        // long as Bullet keeps the pair (the point never drifts sideways), so
        // the touch would end when a lazy clean-up drops the pair. Apart boxes
        // cannot touch: the stale point goes.
        if (IsTriggerObject(o0) || IsTriggerObject(o1)) {
            if (!BoxesTouch(o0, o1)) {
                m->clearManifold();
                continue;
            }
        }
        for (int p = 0; p < m->getNumContacts(); ++p) {
            const btManifoldPoint& pt = m->getContactPoint(p);
            if (pt.getDistance() > kTouchDistance) continue;
            Collider* c0 = ColliderOf(o0, pt.m_index0);
            Collider* c1 = ColliderOf(o1, pt.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            uint64_t k = PairKey(c0, c1);
            auto it = now.find(k);
            if (it == now.end()) {
                Touch t;
                SetSides(t, c0, c1);
                t.trigger = c0->isTrigger() || c1->isTrigger();
                it = now.emplace(k, std::move(t)).first;
                order.push_back(k);
            }
            Touch& t = it->second;
            if (t.trigger) continue;
            // Bullet's normal points from body 1 towards body 0.
            Vector3 normal = FromBt(pt.m_normalWorldOnB);
            Vector3 point = (FromBt(pt.getPositionWorldOnA()) + FromBt(pt.getPositionWorldOnB())) * 0.5f;
            if (t.a.get() != c0) normal = -normal;
            t.contacts.push_back({point, normal});
        }
    }
}

namespace {
// Everyone who hears about a collider's contacts: its object, and the object of
// its body when that is another one.
std::vector<GameObject*> Receivers(Collider* c) {
    std::vector<GameObject*> out{c->gameObject};
    if (Rigidbody* rb = c->attachedRigidbody())
        if (rb->gameObject != c->gameObject) out.push_back(rb->gameObject);
    return out;
}

template <class Fn>
void Notify(GameObject* g, Fn fn) {
    if (!g || !g->alive()) return;
    std::vector<Ref<Component>> comps;
    for (auto& c : g->components())
        if (c->alive() && c->isBehaviour()) comps.emplace_back(c.get());
    for (auto& r : comps) {
        // A handler may destroy this object or others: check before each call.
        if (!g->alive()) return;
        if (Component* c = r.get()) fn(c);
    }
}

Collision MakeCollision(Collider* self, Collider* other, const std::vector<Contact>& contacts, bool flip) {
    Collision col;
    col.collider = other;
    col.gameObject = other->gameObject;
    col.transform = other->transform();
    col.rigidbody = other->attachedRigidbody();
    for (const Contact& k : contacts)
        col.contacts.push_back({k.point, flip ? -k.normal : k.normal, self, other});
    col.relativeVelocity = World::VelocityOf(other) - World::VelocityOf(self);
    return col;
}
}  // namespace

void World::Deliver(const std::unordered_map<uint64_t, Touch>& now, const std::vector<uint64_t>& order) {
    struct Event {
        Ref<Collider> a, b;
        bool trigger, enter;
        std::vector<Contact> contacts;
    };
    // News goes out in the order of the pairs' ids, not the order Bullet
    // found them in: that order follows its trees' history, which depends on
    // how far and how often things moved.
    std::vector<uint64_t> entered, left;
    for (uint64_t k : order)
        if (!previous_.count(k)) entered.push_back(k);
    for (auto& [k, t] : previous_)
        if (!now.count(k) && t.trigger) left.push_back(k);
    std::sort(entered.begin(), entered.end());
    std::sort(left.begin(), left.end());
    std::vector<Event> events;
    for (uint64_t k : entered) {
        const Touch& t = now.at(k);
        events.push_back({t.a, t.b, t.trigger, true, t.contacts});
    }
    for (uint64_t k : left) {
        const Touch& t = previous_.at(k);
        events.push_back({t.a, t.b, true, false, {}});
    }
    previous_.clear();
    for (auto& [k, t] : now) previous_.emplace(k, Touch{t.a, t.b, t.trigger, {}});

    for (Event& e : events) {
        for (int side = 0; side < 2; ++side) {
            Collider* self = side == 0 ? e.a.get() : e.b.get();
            Collider* other = side == 0 ? e.b.get() : e.a.get();
            // Gone or switched off by an earlier handler: no more news for it.
            if (!self || !other || !self->registered_) continue;
            if (e.trigger) {
                for (GameObject* g : Receivers(self))
                    Notify(g, [&](Component* c) {
                        if (!other->alive()) return;
                        if (e.enter)
                            c->OnTriggerEnter(other);
                        else
                            c->OnTriggerExit(other);
                    });
            } else {
                Collision col = MakeCollision(self, other, e.contacts, side == 1);
                for (GameObject* g : Receivers(self))
                    Notify(g, [&](Component* c) {
                        if (other->alive()) c->OnCollisionEnter(col);
                    });
            }
        }
    }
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
    mirrorsOn_.clear();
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
    Physics::gravity = {0.0f, -9.81f, 0.0f};
}

bool World::Resettle() {
    // Joints tie bodies to Bullet objects this cannot carry over.
    if (built() && dyn_->getNumConstraints() > 0) return false;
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

using physics_detail::World;

// ---------------------------------------------------------------- Bounds

bool Bounds::Contains(Vector3 p) const {
    Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& o) const {
    Vector3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
    return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
}

// ---------------------------------------------------------------- Collider

Collider::Collider() {
    systemTag = physics_detail::kColliderTag;
}

Collider::~Collider() {
    if (registered_) World::Get().Unregister(this);
    delete shape_;
}

void Collider::OnEnable() {
    World::Get().Register(this);
}
void Collider::OnDisable() {
    World::Get().Unregister(this);
}
void Collider::OnDestroy() {
    World::Get().Unregister(this);
}
void Collider::OnLayerChanged() {
    MarkChanged();
}

void Collider::MarkChanged() {
    if (registered_) World::Get().MarkCollider(this);
}

void Collider::SetTrigger(bool trigger) {
    SetShapeField(isTrigger_, trigger);
}

void Collider::SetCenter(Vector3 c) {
    SetShapeField(center_, c);
}

void BoxCollider::SetSize(Vector3 size) {
    SetShapeField(size_, size);
}

void SphereCollider::SetRadius(float radius) {
    SetShapeField(radius_, radius);
}

void CapsuleCollider::SetRadius(float radius) {
    SetShapeField(radius_, radius);
}

void CapsuleCollider::SetHeight(float height) {
    SetShapeField(height_, height);
}

void CapsuleCollider::SetDirection(int direction) {
    SetShapeField(direction_, direction);
}

Rigidbody* Collider::attachedRigidbody() const {
    if (registered_ && (object_ || inCompound_)) return body_;
    for (const Transform* t = transform(); t; t = t->parent())
        if (auto* rb = t->gameObject->GetComponent<Rigidbody>()) return rb;
    return nullptr;
}

Bounds Collider::bounds() const {
    Transform* t = transform();
    if (!t) return {};
    Vector3 scale = physics_detail::Abs(t->lossyScale());
    Quaternion r = t->rotation();
    Vector3 c = t->position() + r * Vector3::Scale(center_, t->lossyScale());
    Vector3 h = LocalHalfExtents(scale);
    // Extents of a rotated box: sum of the absolute rotated axes.
    Vector3 ax = r * Vector3(h.x, 0, 0), ay = r * Vector3(0, h.y, 0), az = r * Vector3(0, 0, h.z);
    Vector3 e{std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x),
              std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
              std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z)};
    return {c, e};
}

void Collider::ReadColliderJson(const Json& j) {
    Read(j, "isTrigger", isTrigger_);
    Read(j, "center", center_);
    bool enabled = true;
    if (Read(j, "enabled", enabled)) SetEnabled(enabled);
    MarkChanged();
}

namespace {
bool Usable(float v) {
    return v > 0 && std::isfinite(v);
}
}  // namespace

Collider::ShapeKey BoxCollider::ComputeKey(Vector3 s, bool& ok) const {
    Vector3 h = Vector3::Scale(size_, s) * 0.5f;
    ok = Usable(size_.x) && Usable(size_.y) && Usable(size_.z) && Usable(h.x) && Usable(h.y) && Usable(h.z);
    return {1, h.x, h.y, h.z, 0};
}
Vector3 BoxCollider::LocalHalfExtents(Vector3 s) const {
    return physics_detail::Abs(Vector3::Scale(size_, s)) * 0.5f;
}

Collider::ShapeKey SphereCollider::ComputeKey(Vector3 s, bool& ok) const {
    float r = radius_ * std::max({s.x, s.y, s.z});
    ok = Usable(radius_) && Usable(r);
    return {2, r, 0, 0, 0};
}
Vector3 SphereCollider::LocalHalfExtents(Vector3 s) const {
    float r = std::fabs(radius_) * std::max({s.x, s.y, s.z});
    return {r, r, r};
}

namespace {
// Radius across the capsule's axis and the length of its straight part.
void CapsuleDims(float radius, float height, int dir, Vector3 s, float& r, float& straight) {
    float along = dir == 0 ? s.x : (dir == 2 ? s.z : s.y);
    float across = dir == 0 ? std::max(s.y, s.z) : (dir == 2 ? std::max(s.x, s.y) : std::max(s.x, s.z));
    r = radius * across;
    // A height below twice the radius makes a sphere, as engines usually do.
    straight = std::max(0.0f, height * along - 2 * r);
}
}  // namespace

Collider::ShapeKey CapsuleCollider::ComputeKey(Vector3 s, bool& ok) const {
    int dir = direction_ >= 0 && direction_ <= 2 ? direction_ : 1;
    float r, straight;
    CapsuleDims(radius_, height_, dir, s, r, straight);
    ok = Usable(radius_) && Usable(height_) && Usable(r) && std::isfinite(straight);
    return {3, r, straight, 0, dir};
}
Vector3 CapsuleCollider::LocalHalfExtents(Vector3 s) const {
    int dir = direction_ >= 0 && direction_ <= 2 ? direction_ : 1;
    float r, straight;
    CapsuleDims(std::fabs(radius_), std::fabs(height_), dir, s, r, straight);
    float half = straight * 0.5f + r;
    Vector3 h{r, r, r};
    if (dir == 0)
        h.x = half;
    else if (dir == 2)
        h.z = half;
    else
        h.y = half;
    return h;
}

void BoxCollider::FromJson(const Json& j, const PrefabContext&) {
    Read(j, "size", size_);
    ReadColliderJson(j);
}
void SphereCollider::FromJson(const Json& j, const PrefabContext&) {
    Read(j, "radius", radius_);
    ReadColliderJson(j);
}
void CapsuleCollider::FromJson(const Json& j, const PrefabContext&) {
    Read(j, "radius", radius_);
    Read(j, "height", height_);
    Read(j, "direction", direction_);
    if (direction_ < 0 || direction_ > 2) {
        Debug::LogWarning("CapsuleCollider on '" + name() + "': direction must be 0, 1 or 2; using 1");
        direction_ = 1;
    }
    ReadColliderJson(j);
}

// ---------------------------------------------------------------- Rigidbody

Rigidbody::Rigidbody() {
    systemTag = physics_detail::kBodyTag;
}

Rigidbody::~Rigidbody() {
    if (registered_) World::Get().Unregister(this);
    delete body_;
    delete motion_;
    delete compound_;
    delete empty_;
}

void Rigidbody::OnEnable() {
    World::Get().Register(this);
}
void Rigidbody::OnDisable() {
    World::Get().Unregister(this);
}
void Rigidbody::OnDestroy() {
    World::Get().Unregister(this);
}

Vector3 Rigidbody::velocity() const {
    return body_ && !isKinematic ? physics_detail::FromBt(body_->getLinearVelocity()) : Vector3::zero();
}
void Rigidbody::SetVelocity(Vector3 v) {
    if (!body_ || isKinematic || !physics_detail::Finite(v)) return;
    body_->setLinearVelocity(physics_detail::ToBt(v));
    if (!(v == Vector3::zero())) body_->activate(true);
}
Vector3 Rigidbody::angularVelocity() const {
    return body_ && !isKinematic ? physics_detail::FromBt(body_->getAngularVelocity()) : Vector3::zero();
}
void Rigidbody::SetAngularVelocity(Vector3 w) {
    if (!body_ || isKinematic || !physics_detail::Finite(w)) return;
    body_->setAngularVelocity(physics_detail::ToBt(w));
    if (!(w == Vector3::zero())) body_->activate(true);
}
Vector3 Rigidbody::position() const {
    if (body_ && registered_) return physics_detail::FromBt(body_->getWorldTransform().getOrigin());
    return transform() ? transform()->position() : Vector3::zero();
}
Quaternion Rigidbody::rotation() const {
    if (body_ && registered_) return physics_detail::FromBt(body_->getWorldTransform().getRotation());
    return transform() ? transform()->rotation() : Quaternion::identity();
}

void Rigidbody::AddForce(Vector3 f, ForceMode mode) {
    if (!physics_detail::Finite(f)) {
        Debug::LogWarning("Rigidbody.AddForce on '" + name() + "': the force is not a finite vector");
        return;
    }
    switch (mode) {
        case ForceMode::Force:
            force_ += f;
            break;
        case ForceMode::Acceleration:
            accel_ += f;
            break;
        case ForceMode::Impulse:
            impulse_ += f;
            break;
        case ForceMode::VelocityChange:
            deltaV_ += f;
            break;
    }
}
void Rigidbody::AddRelativeForce(Vector3 f, ForceMode mode) {
    AddForce(rotation() * f, mode);
}

void Rigidbody::AddTorque(Vector3 t, ForceMode mode) {
    if (!physics_detail::Finite(t)) {
        Debug::LogWarning("Rigidbody.AddTorque on '" + name() + "': the torque is not a finite vector");
        return;
    }
    switch (mode) {
        case ForceMode::Force:
            torque_ += t;
            break;
        case ForceMode::Acceleration:
            angAccel_ += t;
            break;
        case ForceMode::Impulse:
            angImpulse_ += t;
            break;
        case ForceMode::VelocityChange:
            deltaW_ += t;
            break;
    }
}
void Rigidbody::AddRelativeTorque(Vector3 t, ForceMode mode) {
    AddTorque(rotation() * t, mode);
}

void Rigidbody::MovePosition(Vector3 p) {
    if (!physics_detail::Finite(p)) return;
    movePos_ = p;
    hasMove_ = true;
}
void Rigidbody::MoveRotation(Quaternion q) {
    moveRot_ = q.normalized();
    hasMoveRot_ = true;
}
void Rigidbody::Sleep() {
    if (body_ && !isKinematic) {
        body_->setLinearVelocity(btVector3(0, 0, 0));
        body_->setAngularVelocity(btVector3(0, 0, 0));
        body_->setActivationState(ISLAND_SLEEPING);
    }
}
void Rigidbody::WakeUp() {
    if (body_ && !isKinematic) body_->activate(true);
}
bool Rigidbody::IsSleeping() const {
    return body_ && !isKinematic && !body_->isActive();
}

void Rigidbody::FromJson(const Json& j, const PrefabContext&) {
    Read(j, "mass", mass);
    Read(j, "useGravity", useGravity);
    Read(j, "isKinematic", isKinematic);
    Read(j, "drag", drag);
    Read(j, "angularDrag", angularDrag);
}

// ---------------------------------------------------------------- ConstantForce

void ConstantForce::OnEnable() {
    if (registered_) return;
    World::Get().constantForces_.push_back(this);
    registered_ = true;
}
void ConstantForce::OnDisable() {
    if (!registered_) return;
    auto& v = World::Get().constantForces_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    registered_ = false;
}
void ConstantForce::OnDestroy() {
    OnDisable();
}

void ConstantForce::FromJson(const Json& j, const PrefabContext&) {
    Read(j, "force", force);
    Read(j, "relativeForce", relativeForce);
    Read(j, "torque", torque);
    Read(j, "relativeTorque", relativeTorque);
}

// ---------------------------------------------------------------- queries

namespace {
struct RayHits : public btCollisionWorld::RayResultCallback {
    World* world;
    int mask;
    bool nearestOnly;
    struct H {
        Collider* c;
        float fraction;
        Vector3 normal;
    };
    std::vector<H> hits;
    RayHits(World* w, int m, bool nearest) : world(w), mask(m), nearestOnly(nearest) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o && World::KindOf(o) != physics_detail::kNoShape;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = world->ColliderOf(r.m_collisionObject, child);
        if (!c) return m_closestHitFraction;
        int layer = c->gameObject->layer();
        if (layer == kUILayer || !(mask & (1 << layer))) return m_closestHitFraction;
        btVector3 n = normalInWorldSpace
                          ? r.m_hitNormalLocal
                          : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        hits.push_back({c, r.m_hitFraction, physics_detail::FromBt(n.normalized())});
        if (nearestOnly) m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        return m_closestHitFraction;
    }
};

// Adds a query's wall time, its sync included, to the world's figures.
struct QueryTimer {
    World& world;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    explicit QueryTimer(World& w) : world(w) {}
    ~QueryTimer() {
        world.queryMs_ +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++world.queries_;
    }
};

std::vector<RaycastHit> RunRay(const Ray& ray, float maxDistance, int layerMask, bool nearestOnly) {
    std::vector<RaycastHit> out;
    World& w = World::Get();
    QueryTimer timer(w);
    Physics::SyncTransforms();
    if (!w.built() || !(maxDistance > 0) || !physics_detail::Finite(ray.origin) ||
        !physics_detail::Finite(ray.direction))
        return out;
    Vector3 dir = ray.direction.normalized();
    if (dir.sqrMagnitude() < 0.5f) return out;
    // An endless ray ends just past the farthest corner of everything in the
    // world, which keeps the hit fractions precise.
    btVector3 lo, hi;
    w.broadphase()->getBroadphaseAabb(lo, hi);
    btVector3 o = physics_detail::ToBt(ray.origin);
    float reach = 0;
    for (int i = 0; i < 8; ++i) {
        btVector3 corner((i & 1) ? hi.x() : lo.x(), (i & 2) ? hi.y() : lo.y(), (i & 4) ? hi.z() : lo.z());
        reach = std::max(reach, (corner - o).length());
    }
    float length = std::min(maxDistance, reach + 1.0f);
    btVector3 to = o + physics_detail::ToBt(dir) * length;
    RayHits cb(&w, layerMask, nearestOnly);
    w.dyn()->rayTest(o, to, cb);
    for (auto& h : cb.hits) {
        RaycastHit r;
        r.collider = h.c;
        r.distance = h.fraction * length;
        r.point = ray.origin + dir * r.distance;
        r.normal = h.normal;
        r.rigidbody = h.c->attachedRigidbody();
        r.transform = h.c->transform();
        out.push_back(r);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return out;
}

struct OverlapCb : public btCollisionWorld::ContactResultCallback {
    int mask;
    const btCollisionObject* probe;
    std::vector<Collider*> found;
    std::unordered_set<Collider*> seen;  // filled only once `found` grows long
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o && o != probe && World::KindOf(o) != physics_detail::kNoShape;
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        if (cp.getDistance() > 1e-4f) return 0;
        const btCollisionObjectWrapper* other = w0->getCollisionObject() == probe ? w1 : w0;
        auto* c = static_cast<Collider*>(other->getCollisionShape()->getUserPointer());
        if (!c || !c->inWorld()) return 0;
        int layer = c->gameObject->layer();
        if (layer == kUILayer || !(mask & (1 << layer))) return 0;
        // Most queries find a handful, where a look along the list beats a
        // hash set; a wide one switches to the set.
        constexpr size_t kListMost = 32;
        if (found.size() < kListMost) {
            if (std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
            return 0;
        }
        if (seen.empty()) seen.insert(found.begin(), found.end());
        if (seen.insert(c).second) found.push_back(c);
        return 0;
    }
};
}  // namespace

namespace Physics {

bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) {
    auto hits = RunRay(ray, maxDistance, layerMask, true);
    if (hits.empty()) return false;
    hit = hits.front();
    return true;
}

bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask) {
    return Raycast(Ray{origin, direction}, hit, maxDistance, layerMask);
}

std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance, int layerMask) {
    return RunRay(ray, maxDistance, layerMask, false);
}

std::vector<Collider*> OverlapSphere(Vector3 center, float radius, int layerMask) {
    World& w = World::Get();
    QueryTimer timer(w);
    SyncTransforms();
    if (!w.built() || !(radius >= 0) || !std::isfinite(radius) || !physics_detail::Finite(center)) return {};
    btSphereShape sphere(std::max(radius, 1e-4f));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), physics_detail::ToBt(center)));
    OverlapCb cb;
    cb.mask = layerMask;
    cb.probe = &probe;
    w.dyn()->contactTest(&probe, cb);
    // Bullet hands them out in the order of its tree, which depends on the
    // world's history: sort by id so callers act on them in a fixed order.
    std::sort(cb.found.begin(), cb.found.end(),
              [](const Collider* a, const Collider* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    return cb.found;
}

void IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        Debug::LogError("IgnoreLayerCollision: layer numbers must be between 0 and 31");
        return;
    }
    World& w = World::Get();
    bool was = !w.LayersCollide(a, b);
    if (was == ignore) return;
    if (ignore) {
        w.ignore_[a] |= 1u << b;
        w.ignore_[b] |= 1u << a;
    } else {
        w.ignore_[a] &= ~(1u << b);
        w.ignore_[b] &= ~(1u << a);
    }
    w.matrixDirty_ = true;
}

bool GetIgnoreLayerCollision(int a, int b) {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return !World::Get().LayersCollide(a, b);
}

void SyncTransforms() {
    World::Get().Sync(false);
}

void Simulate(float dt) {
    World::Get().Step(dt);
}

bool Resettle() {
    return World::Get().Resettle();
}

void SetShapelessOutsideBullet(bool on) {
    World::Get().freeStepping_ = on;
}

std::vector<Collider*> AllColliders() {
    SyncTransforms();
    std::vector<Collider*> out;
    for (Collider* c : World::Get().colliders_)
        if (c->inWorld()) out.push_back(c);
    return out;
}

std::vector<Collider*> StaticColliders() {
    SyncTransforms();
    std::vector<Collider*> out;
    for (Collider* c : World::Get().colliders_)
        if (c->inWorld() && World::IsStatic(c)) out.push_back(c);
    return out;
}

Stats GetStats() {
    World& w = World::Get();
    Stats s;
    s.colliders = static_cast<int>(w.colliders_.size());
    s.bodies = static_cast<int>(w.bodies_.size());
    s.freeBodies = w.freeCount_;
    if (w.built()) {
        s.bulletObjects = w.dyn()->getNumCollisionObjects();
        s.overlappingPairs = w.broadphase()->getOverlappingPairCache()->getNumOverlappingPairs();
        s.manifolds = w.dispatcher()->getNumManifolds();
    }
    s.lastSyncPoses = w.lastSyncPoses_;
    s.lastSyncColliders = w.lastSyncColliders_;
    s.pendingColliders = 0;
    for (Collider* c : w.pendingColliders_)
        if (c) ++s.pendingColliders;
    s.stepMs = w.stepMs_;
    s.queryMs = w.queryMs_;
    s.queries = w.queries_;
    return s;
}

}  // namespace Physics

// ---------------------------------------------------------------- install

void InstallPhysics() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    ComponentFactory::RegisterType<BoxCollider>("BoxCollider");
    ComponentFactory::RegisterType<SphereCollider>("SphereCollider");
    ComponentFactory::RegisterType<CapsuleCollider>("CapsuleCollider");
    ComponentFactory::RegisterType<Rigidbody>("Rigidbody");
    ComponentFactory::RegisterType<ConstantForce>("ConstantForce");
    ComponentFactory::RegisterType<Camera>("Camera");
    Engine& e = Engine::Get();
    // After FixedUpdate, so forces added there count in this step.
    e.AddHook(Phase::AfterFixedStep, [] { World::Get().Step(Time::fixedDeltaTime()); });
    e.AddResetHook([] { World::Get().Clear(); });
}

}  // namespace engine
