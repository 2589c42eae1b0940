// Where the physics rewrites Bullet's internals, written against Bullet 3.24
// (engine/CMakeLists.txt checks the version at configure time). Each class
// below reaches into members Bullet does not promise to keep: the broadphase's
// two trees and stage lists, the island manager the dynamics world makes for
// itself, the dispatcher's manifold array and its back indices, the solver's
// batching and the world's list of predicted contacts. With another Bullet,
// read each against its source before trusting a battle's replays.
//
//   IslandManager   islands join only bodies whose boxes overlap
//   Broadphase      bodiless colliders and kinematic bodies stay in the
//                   fixed tree
//   Dispatcher      manifolds in id order before each solve
//   Solver          one island per solve, its manifolds in id order
//   DynamicsWorld   the island manager replaced in place; predicted contacts
//                   dropped with their objects
//   BulletWorld     the parts put together, with pools sized to a battle
#include "engine/physics/bullet_overrides.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "engine/physics/world.h"

namespace engine {
namespace physics_detail {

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
// transform), and a kinematic body with what rides it, only ever pair with
// a dynamic body. Bullet's broadphase moves whatever moves into its dynamic
// tree and pairs that tree with itself, so a battle's thousands of walking
// units would be tested against each other every step, for pairs the filter
// then refuses. Here such colliders stay in the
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

    // Pairs with nothing but dynamic bodies: a collider without a body, a
    // kinematic body and what rides one (kinematic units walking in their
    // thousands), or a body without a shape (a battle's sinking dead).
    static bool Bodiless(const btDbvtProxy* p) {
        auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        if (!o) return false;
        const int kind = o->getUserIndex2();
        if (o->getUserIndex() == kTagCollider) return kind == kStatic || kind == kKinematic;
        return o->getUserIndex() == kTagBody && (kind == kNoShape || kind == kKinematic);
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

btDefaultCollisionConstructionInfo PoolSizes(int pooled) {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = pooled;
    info.m_defaultMaxCollisionAlgorithmPoolSize = pooled;
    return info;
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
    if (!a || !b) return false;
    return world->PairAllowed(a, b);
}

BulletWorld::BulletWorld(World& owner) {
    config_ = std::make_unique<btDefaultCollisionConfiguration>(PoolSizes(kPooledContacts));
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
    dyn_ =
        std::make_unique<DynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    filter_.world = &owner;
    broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(&filter_);
    // Each body carries its own gravity (useGravity, World::gravity).
    dyn_->setGravity(btVector3(0, 0, 0));
    dyn_->getSolverInfo().m_minimumSolverBatchSize = 1;  // see Solver
    // We update the boxes of what we move ourselves; Bullet only needs to
    // refresh awake bodies.
    dyn_->setForceUpdateAllAabbs(false);
    dynBase_ = dyn_.get();
    broadphaseBase_ = broadphase_.get();
    dispatcherBase_ = dispatcher_.get();
}

// The world first, then what it was made from, as Bullet asks.
BulletWorld::~BulletWorld() {
    dyn_.reset();
    solver_.reset();
    broadphase_.reset();
    dispatcher_.reset();
    config_.reset();
}

}  // namespace physics_detail
}  // namespace engine
